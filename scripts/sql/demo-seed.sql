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

INSERT INTO orbdata.user (ucode, name) VALUES ('U002', '이상담'), ('U003', '박상담');

-- Call targets of the demo agent: a few dozen people with what the agent learned so far.
INSERT INTO orbdata.userData
    (date, recId, ucode, number, infor1, infor2, infor3, infor4, lastcall, callcnt, result, note,
     exnote, rdate, rtime, done)
VALUES
    (CURDATE() - INTERVAL 9 DAY, 0, 'U001', '01023456781', '김민준', '서울 강남구', '자동차보험 만기 3월', '개인', NOW() - INTERVAL 2 DAY, 2, 1, '/보험료 비교 요청/다음 주 재통화', '견적서 문자로 발송', NULL, NULL, 0),
    (CURDATE() - INTERVAL 9 DAY, 0, 'U001', '01034567892', '이서연', '서울 마포구', '실손보험 문의', '개인', NOW() - INTERVAL 1 DAY, 1, 2, '/오후 통화 원함', '오후 2시 이후 가능', CURDATE(), '14:30:00', 0),
    (CURDATE() - INTERVAL 8 DAY, 0, 'U001', '01045678903', '박도윤', '경기 성남시', '법인 차량 5대', '법인', NOW() - INTERVAL 3 DAY, 3, 3, '/담당자 부재/재통화/계약 검토 중', '', NULL, NULL, 0),
    (CURDATE() - INTERVAL 8 DAY, 0, 'U001', '01056789014', '최지우', '인천 연수구', '', '개인', NULL, 0, NULL, '', NULL, NULL, NULL, 0),
    (CURDATE() - INTERVAL 7 DAY, 0, 'U001', '01067890125', '정하은', '부산 해운대구', '여행자보험', '개인', NOW() - INTERVAL 5 HOUR, 1, 4, '/출장 중, 금요일에 다시', '', NULL, NULL, 0),
    (CURDATE() - INTERVAL 7 DAY, 0, 'U001', '01078901236', '강시우', '대구 수성구', '', '개인', NULL, 0, NULL, '', NULL, NULL, NULL, 0),
    (CURDATE() - INTERVAL 6 DAY, 0, 'U001', '01089012347', '조수아', '광주 서구', '화재보험 갱신', '상가', NOW() - INTERVAL 1 DAY, 2, 5, '/관심 없음/다시 연락하지 말 것', '', NULL, NULL, 1),
    (CURDATE() - INTERVAL 6 DAY, 0, 'U001', '01090123458', '윤지호', '대전 유성구', '', '개인', NULL, 0, NULL, '', NULL, NULL, NULL, 0),
    (CURDATE() - INTERVAL 5 DAY, 0, 'U001', '0212345679', '장예린', '서울 종로구', '사무실 대표번호', '법인', NOW() - INTERVAL 4 DAY, 1, 8, '/부재', '', NULL, NULL, 0),
    (CURDATE() - INTERVAL 5 DAY, 0, 'U001', '0311234560', '임준서', '경기 수원시', '', '개인', NULL, 0, NULL, '', NULL, NULL, NULL, 0),
    (CURDATE() - INTERVAL 4 DAY, 0, 'U001', '01012340001', '한지민', '울산 남구', '운전자보험', '개인', NOW() - INTERVAL 2 HOUR, 1, 1, '/가입 의향 있음', '배우자와 상의 후 결정', NULL, NULL, 0),
    (CURDATE() - INTERVAL 4 DAY, 0, 'U001', '01012340002', '오현우', '세종시', '', '개인', NULL, 0, NULL, '', NULL, NULL, NULL, 0),
    (CURDATE() - INTERVAL 3 DAY, 0, 'U001', '01012340003', '서지안', '경남 창원시', '치아보험', '개인', NOW() - INTERVAL 1 DAY, 1, 2, '/내일 오전 통화', '오전 10시 예약', CURDATE(), '10:00:00', 0),
    (CURDATE() - INTERVAL 3 DAY, 0, 'U001', '01012340004', '신유준', '전북 전주시', '', '개인', NULL, 0, NULL, '', NULL, NULL, NULL, 0),
    (CURDATE() - INTERVAL 2 DAY, 0, 'U001', '01012340005', '권다은', '충북 청주시', '암보험 상담', '개인', NOW() - INTERVAL 3 HOUR, 1, 2, '/상담 예약', '다음 주 월요일', CURDATE() + INTERVAL 3 DAY, '15:00:00', 0),
    (CURDATE() - INTERVAL 2 DAY, 0, 'U001', '01012340006', '황민서', '강원 춘천시', '', '개인', NULL, 0, NULL, '', NULL, NULL, NULL, 0),
    (CURDATE() - INTERVAL 1 DAY, 0, 'U001', '01012340007', '안서준', '제주 제주시', '펜션 화재보험', '상가', NULL, 0, NULL, '', NULL, NULL, NULL, 0),
    (CURDATE() - INTERVAL 1 DAY, 0, 'U001', '01012340008', '송하린', '서울 송파구', '', '개인', NULL, 0, NULL, '', NULL, NULL, NULL, 0),
    (CURDATE(), 0, 'U001', '01012340009', '류지훈', '경기 고양시', '', '개인', NULL, 0, NULL, '', NULL, NULL, NULL, 0),
    (CURDATE(), 0, 'U001', '01012340010', '전소율', '경기 용인시', '결번 의심', '개인', NULL, 0, NULL, '', NULL, NULL, NULL, 0),
    (CURDATE(), 0, 'U001', '01012340011', '홍길동', '서울 중구', '똠방각하 고객', 'VIP', NULL, 0, NULL, '', NULL, NULL, NULL, 0),
    (CURDATE(), 0, 'U002', '01099990001', '다른상담원고객', '서울', '', '개인', NULL, 0, NULL, '', NULL, NULL, NULL, 0);

-- Call data waiting on the server to be handed out by "서버자료".
INSERT INTO orbdata.callData (number, infor1, infor2, infor3, infor4) VALUES
    ('01055501001', '문채원', '서울 강서구', '신규 DB', '개인'),
    ('01055501002', '배수지', '경기 부천시', '신규 DB', '개인'),
    ('01055501003', '남궁민', '인천 남동구', '신규 DB', '개인'),
    ('01055501004', '황보영', '서울 노원구', '신규 DB', '개인');

-- The call history of the last days, written by the server.
INSERT INTO orbdata.called (date, time, ucode, number, recId, calltime, recfile, result, note) VALUES
    (CURDATE() - INTERVAL 1 DAY, '10:05:00', 'U001', '01023456781', 1, 185, '20261219_100500_01023456781.wav', 1, '보험료 비교 요청'),
    (CURDATE() - INTERVAL 1 DAY, '11:20:00', 'U001', '01034567892', 2, 95, '20261219_112000_01034567892.wav', 2, '오후 통화 원함'),
    (CURDATE() - INTERVAL 1 DAY, '15:40:00', 'U001', '01045678903', 3, 0, '', 8, '부재'),
    (CURDATE(), '09:12:00', 'U001', '01067890125', 5, 240, '20261220_091200_01067890125.wav', 4, '출장 중, 금요일에 다시'),
    (CURDATE(), '09:30:00', 'U001', '01077778888', -1, 60, '20261220_093000_01077778888.wav', 3, '상품 문의 전화'),
    (CURDATE(), '10:02:00', 'U001', '0212345679', 0, 0, '', 8, '부재');

-- More of the agent's day and week, for the day at a glance: answered and missed calls
-- both ways, with most of the results.
INSERT INTO orbdata.called (date, time, ucode, number, recId, calltime, recfile, result, note) VALUES
    (CURDATE(), '08:41:00', 'U001', '01012340009', 19, 132, '', 4, '저녁에 다시'),
    (CURDATE(), '08:55:00', 'U001', '01012340010', 20, 0, '', 7, '결번'),
    (CURDATE(), '10:20:00', 'U001', '01012340011', 21, 415, '', 1, '가입 의향 있음'),
    (CURDATE(), '10:48:00', 'U001', '01066665555', -1, 0, '', NULL, NULL),
    (CURDATE(), '11:05:00', 'U001', '01012340001', 11, 288, '', 2, '내일 오전 상담'),
    (CURDATE(), '11:30:00', 'U001', '01012340002', 12, 35, '', 5, '관심 없음'),
    (CURDATE(), '11:52:00', 'U001', '01055501001', 0, 96, '', 3, '안내 완료'),
    (CURDATE() - INTERVAL 2 DAY, '14:10:00', 'U001', '01089012347', 7, 51, '', 5, '거절'),
    (CURDATE() - INTERVAL 2 DAY, '15:25:00', 'U001', '01012340005', 15, 356, '', 2, '상담 예약'),
    (CURDATE() - INTERVAL 3 DAY, '10:00:00', 'U001', '01012340003', 13, 177, '', 2, '오전 통화'),
    (CURDATE() - INTERVAL 3 DAY, '16:45:00', 'U001', '01022223333', -1, 64, '', 3, '문의');
-- A callback from yesterday nobody has called back yet.
INSERT INTO orbdata.callback (date, time, number, req, ucode, done) VALUES
    (CURDATE() - INTERVAL 1 DAY, '18:20:00', '01033332222', 1, NULL, 0);

-- Calls and messages that came in today, and callbacks the server took.
INSERT INTO orbdata.ring (date, time, number, ucode, done) VALUES
    (CURDATE(), '09:29:40', '01077778888', 'U001', 1),
    (CURDATE(), '10:45:10', '01066665555', 'U001', 0),
    (CURDATE(), '11:02:33', '01023456781', 'U001', 0);
INSERT INTO orbdata.sms (date, time, number, content, ucode, done) VALUES
    (CURDATE(), '08:55:00', '01034567892', '오늘 오후에 통화 가능합니다.', 'U001', 0),
    (CURDATE(), '10:10:00', '01045678903', '견적서 받았습니다. 검토 후 연락드릴게요.', 'U001', 0),
    (CURDATE() - INTERVAL 1 DAY, '17:30:00', '01012340001', '가입 서류는 어떻게 보내면 되나요?', 'U001', 1);
INSERT INTO orbdata.callback (date, time, number, req, ucode, done) VALUES
    (CURDATE(), '07:58:00', '01088887777', 3, 'U001', 0),
    (CURDATE(), '08:15:00', '0312223333', 2, 'U002', 0),
    (CURDATE(), '12:01:00', '01044443333', 1, NULL, 0),
    (CURDATE() - INTERVAL 1 DAY, '19:40:00', '01023456781', 0, 'U001', 1);

-- The company's shared phone book.
INSERT INTO orbdata.phone (number, grName, name, address, note) VALUES
    ('0215881234', '보험사', '오벨린화재 고객센터', '서울 중구 세종대로 1', '평일 9시~18시'),
    ('0216004321', '보험사', '오벨린생명 심사팀', '서울 영등포구', '심사 문의'),
    ('01011112222', '사내', '팀장 김영수', '본사 3층', '내선 301'),
    ('01022223333', '사내', '총무 이미정', '본사 2층', '서류 발송');
