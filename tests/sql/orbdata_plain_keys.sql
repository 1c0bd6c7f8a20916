-- The secondary indexes of the "plain" company database: single columns and
-- pairs in another order than ours, under other names, as a site's own tools
-- might have made them. Loaded after orbdata_plain.sql.

USE orbdata;

CREATE INDEX ix_ucode ON userdata (ucode);
CREATE INDEX ix_number ON userdata (number, ucode);
CREATE INDEX ix_rdate ON userdata (rdate);
CREATE INDEX ix_number ON called (number);
CREATE INDEX ix_date_ucode ON called (date, ucode);
CREATE INDEX ix_ucode ON ring (ucode);
CREATE INDEX ix_ucode ON sms (ucode);
CREATE INDEX ix_date ON callback (date);
CREATE INDEX ix_ucode ON user (ucode);
