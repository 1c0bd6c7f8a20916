-- Company database: the call lists, the call log and the lookup tables one
-- company's agents work on. Loaded as root into a fresh private server by
-- scripts/testdb.sh; loading it again resets the company data to empty tables.
--
-- Names are written as the client writes them (userData, callData); the
-- server runs with lower_case_table_names=1, so any spelling finds them.

DROP DATABASE IF EXISTS orbdata;
CREATE DATABASE orbdata CHARACTER SET euckr COLLATE euckr_korean_ci;
USE orbdata;

-- An agent's call list. note is nullable on purpose: the company server writes
-- NULL notes, and the client has to cope with them. It is a TEXT, 64 KB, as the
-- company servers have it: every result appends to it.
CREATE TABLE userData (
    `Id`       INT AUTO_INCREMENT PRIMARY KEY,
    `date`     DATE NULL,
    `recId`    INT NOT NULL DEFAULT 0,
    `ucode`    VARCHAR(16) NULL,
    `number`   VARCHAR(20) NULL,
    `infor1`   VARCHAR(64) NULL,
    `infor2`   VARCHAR(64) NULL,
    `infor3`   VARCHAR(64) NULL,
    `infor4`   VARCHAR(64) NULL,
    `lastcall` DATETIME NULL,
    `callcnt`  INT NOT NULL DEFAULT 0,
    `result`   INT NULL,
    `note`     TEXT NULL DEFAULT '',
    `exnote`   VARCHAR(1000) NULL,
    `rdate`    DATE NULL,
    `rtime`    TIME NULL,
    `done`     TINYINT NOT NULL DEFAULT 0,
    KEY userdata_ucode_done (`ucode`, `done`),
    KEY userdata_ucode_number (`ucode`, `number`),
    KEY userdata_ucode_rdate (`ucode`, `rdate`),
    KEY userdata_ucode_result (`ucode`, `result`)
) ENGINE=InnoDB DEFAULT CHARSET=euckr COLLATE=euckr_korean_ci;

-- One row per finished call.
CREATE TABLE called (
    `Id`       INT AUTO_INCREMENT PRIMARY KEY,
    `date`     DATE NULL,
    `time`     TIME NULL,
    `ucode`    VARCHAR(16) NULL,
    `number`   VARCHAR(20) NULL,
    `recId`    INT NOT NULL DEFAULT 0,
    `calltime` INT NOT NULL DEFAULT 0,
    `recfile`  VARCHAR(128) NOT NULL DEFAULT '',
    `result`   INT NULL,
    `note`     VARCHAR(2000) NULL,
    KEY called_number_id (`number`, `Id`),
    KEY called_ucode_date (`ucode`, `date`)
) ENGINE=InnoDB DEFAULT CHARSET=euckr COLLATE=euckr_korean_ci;

-- The company server's pool of call data that it hands out to agents; the
-- client only writes result and note back, by Id and number.
CREATE TABLE callData (
    `Id`     INT AUTO_INCREMENT PRIMARY KEY,
    `number` VARCHAR(20) NULL,
    `result` INT NULL,
    `note`   VARCHAR(2000) NULL,
    `ucode`  VARCHAR(16) NULL,
    `infor1` VARCHAR(64) NULL,
    `infor2` VARCHAR(64) NULL,
    `infor3` VARCHAR(64) NULL,
    `infor4` VARCHAR(64) NULL,
    `handed` TINYINT NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=euckr COLLATE=euckr_korean_ci;

-- The call results an agent can pick, by Id.
CREATE TABLE result (
    `Id`   INT AUTO_INCREMENT PRIMARY KEY,
    `item` VARCHAR(32) NULL
) ENGINE=InnoDB DEFAULT CHARSET=euckr COLLATE=euckr_korean_ci;

-- Incoming rings.
CREATE TABLE ring (
    `Id`     INT AUTO_INCREMENT PRIMARY KEY,
    `date`   DATE NULL,
    `time`   TIME NULL,
    `number` VARCHAR(20) NULL,
    `ucode`  VARCHAR(16) NULL,
    `done`   TINYINT NOT NULL DEFAULT 0,
    KEY ring_ucode_date (`ucode`, `date`)
) ENGINE=InnoDB DEFAULT CHARSET=euckr COLLATE=euckr_korean_ci;

CREATE TABLE sms (
    `Id`      INT AUTO_INCREMENT PRIMARY KEY,
    `date`    DATE NULL,
    `time`    TIME NULL,
    `number`  VARCHAR(20) NULL,
    `content` VARCHAR(2000) NULL,
    `ucode`   VARCHAR(16) NULL,
    `done`    TINYINT NOT NULL DEFAULT 0,
    KEY sms_ucode_date (`ucode`, `date`)
) ENGINE=InnoDB DEFAULT CHARSET=euckr COLLATE=euckr_korean_ci;

-- Callback requests; ucode stays NULL until an agent takes one.
CREATE TABLE callback (
    `Id`     INT AUTO_INCREMENT PRIMARY KEY,
    `date`   DATE NULL,
    `time`   TIME NULL,
    `number` VARCHAR(20) NULL,
    `req`    INT NOT NULL DEFAULT 0,
    `ucode`  VARCHAR(16) NULL,
    `done`   TINYINT NOT NULL DEFAULT 0,
    KEY callback_date (`date`)
) ENGINE=InnoDB DEFAULT CHARSET=euckr COLLATE=euckr_korean_ci;

-- The company's agents.
CREATE TABLE user (
    `Id`    INT AUTO_INCREMENT PRIMARY KEY,
    `ucode` VARCHAR(16) NULL,
    `name`  VARCHAR(32) NULL,
    UNIQUE KEY user_ucode (`ucode`)
) ENGINE=InnoDB DEFAULT CHARSET=euckr COLLATE=euckr_korean_ci;

-- The captions of the four infor columns.
CREATE TABLE cnt (
    `Id`     INT AUTO_INCREMENT PRIMARY KEY,
    `infor1` VARCHAR(32) NULL,
    `infor2` VARCHAR(32) NULL,
    `infor3` VARCHAR(32) NULL,
    `infor4` VARCHAR(32) NULL
) ENGINE=InnoDB DEFAULT CHARSET=euckr COLLATE=euckr_korean_ci;

-- The shared phone book.
CREATE TABLE phone (
    `Id`      INT AUTO_INCREMENT PRIMARY KEY,
    `number`  VARCHAR(20) NULL,
    `grName`  VARCHAR(32) NULL,
    `name`    VARCHAR(32) NULL,
    `address` VARCHAR(128) NULL,
    `note`    VARCHAR(500) NULL
) ENGINE=InnoDB DEFAULT CHARSET=euckr COLLATE=euckr_korean_ci;
