-- A company database as another site's tools make it: the tables and columns the
-- client reads and writes, and nothing else of ours. Only primary keys here; the
-- secondary indexes, under names of their own, are in orbdata_plain_keys.sql, so
-- the tests run on a database with them and on one without any.
--
-- Loaded by scripts/testdb.sh in place of scripts/sql/orbdata.sql when a test
-- server is started with the schema "plain" or "bare".

DROP DATABASE IF EXISTS orbdata;
CREATE DATABASE orbdata DEFAULT CHARACTER SET euckr;
USE orbdata;

CREATE TABLE userdata (
    Id       INT(11) NOT NULL AUTO_INCREMENT,
    date     DATE,
    recId    INT(11) NOT NULL DEFAULT 0,
    ucode    VARCHAR(20),
    number   VARCHAR(32),
    infor1   VARCHAR(100),
    infor2   VARCHAR(100),
    infor3   VARCHAR(100),
    infor4   VARCHAR(100),
    lastcall DATETIME,
    callcnt  INT(11) NOT NULL DEFAULT 0,
    result   INT(11),
    note     TEXT DEFAULT '',
    exnote   TEXT,
    rdate    DATE,
    rtime    TIME,
    done     INT(1) NOT NULL DEFAULT 0,
    PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

CREATE TABLE called (
    Id       INT(11) NOT NULL AUTO_INCREMENT,
    date     DATE,
    time     TIME,
    ucode    VARCHAR(20),
    number   VARCHAR(32),
    recId    INT(11) NOT NULL DEFAULT 0,
    calltime INT(11) NOT NULL DEFAULT 0,
    recfile  VARCHAR(255) NOT NULL DEFAULT '',
    result   INT(11),
    note     VARCHAR(4000),
    PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

CREATE TABLE calldata (
    Id     INT(11) NOT NULL AUTO_INCREMENT,
    number VARCHAR(32),
    result INT(11),
    note   VARCHAR(4000),
    PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

CREATE TABLE result (
    Id   INT(11) NOT NULL AUTO_INCREMENT,
    item VARCHAR(50),
    PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

CREATE TABLE ring (
    Id     INT(11) NOT NULL AUTO_INCREMENT,
    date   DATE,
    time   TIME,
    number VARCHAR(32),
    ucode  VARCHAR(20),
    done   INT(1) NOT NULL DEFAULT 0,
    PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

CREATE TABLE sms (
    Id      INT(11) NOT NULL AUTO_INCREMENT,
    date    DATE,
    time    TIME,
    number  VARCHAR(32),
    content VARCHAR(4000),
    ucode   VARCHAR(20),
    done    INT(1) NOT NULL DEFAULT 0,
    PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

CREATE TABLE callback (
    Id     INT(11) NOT NULL AUTO_INCREMENT,
    date   DATE,
    time   TIME,
    number VARCHAR(32),
    req    INT(11) NOT NULL DEFAULT 0,
    ucode  VARCHAR(20),
    done   INT(1) NOT NULL DEFAULT 0,
    PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

CREATE TABLE user (
    Id    INT(11) NOT NULL AUTO_INCREMENT,
    ucode VARCHAR(20),
    name  VARCHAR(50),
    PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

CREATE TABLE cnt (
    Id     INT(11) NOT NULL AUTO_INCREMENT,
    infor1 VARCHAR(50),
    infor2 VARCHAR(50),
    infor3 VARCHAR(50),
    infor4 VARCHAR(50),
    PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

CREATE TABLE phone (
    Id      INT(11) NOT NULL AUTO_INCREMENT,
    number  VARCHAR(32),
    grName  VARCHAR(50),
    name    VARCHAR(50),
    address VARCHAR(255),
    note    VARCHAR(1000),
    PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;
