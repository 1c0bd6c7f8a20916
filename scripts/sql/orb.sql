-- Directory database: who may log in, and which company server serves them.
-- Loaded as root into a fresh private server by scripts/testdb.sh; loading it
-- again resets the directory to empty tables.

DROP DATABASE IF EXISTS orb;
CREATE DATABASE orb CHARACTER SET euckr COLLATE euckr_korean_ci;
USE orb;

-- The login joins manager to server by scode and reads ip and company
-- unqualified, so those two names must exist in server alone. A manager whose
-- scode matches no server gets a NULL ip through the left join.
CREATE TABLE manager (
    `Id`       INT AUTO_INCREMENT PRIMARY KEY,
    `user`     VARCHAR(32) NOT NULL,
    -- compared byte for byte: "Demo1234" is not "demo1234"
    `password` VARCHAR(64) NOT NULL COLLATE euckr_bin,
    `scode`    VARCHAR(16) NULL,
    UNIQUE KEY manager_user (`user`)
) ENGINE=InnoDB DEFAULT CHARSET=euckr COLLATE=euckr_korean_ci;

CREATE TABLE server (
    `Id`      INT AUTO_INCREMENT PRIMARY KEY,
    `scode`   VARCHAR(16) NOT NULL,
    `ip`      VARCHAR(64) NULL,
    `company` VARCHAR(64) NULL,
    UNIQUE KEY server_scode (`scode`)
) ENGINE=InnoDB DEFAULT CHARSET=euckr COLLATE=euckr_korean_ci;
