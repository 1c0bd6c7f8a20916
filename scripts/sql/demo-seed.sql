-- A small demo company for scripts/demo.sh, loaded as root after orb.sql and
-- orbdata.sql. The file is UTF-8; the server stores it as euckr. @db_host is
-- the address of the private server, set by the script before this file.
SET NAMES utf8mb4;

INSERT INTO orb.server (scode, ip, company)
VALUES ('S1', COALESCE(@db_host, '127.0.0.77'), '오벨린상사');

-- Log in as demo / demo1234.
INSERT INTO orb.manager (user, password, scode) VALUES ('demo', 'demo1234', 'S1');

INSERT INTO orbdata.user (ucode, name) VALUES ('U001', '김상담');

-- The client shows results by Id, so their numbers are part of the data.
INSERT INTO orbdata.result (Id, item) VALUES
    (1, '가망'), (2, '예약'), (3, '통화완료'), (4, '재통화'),
    (5, '거절'), (6, '기타'), (7, '결번'), (8, '부재');

INSERT INTO orbdata.cnt (infor1, infor2, infor3, infor4) VALUES ('이름', '주소', '메모', '구분');
