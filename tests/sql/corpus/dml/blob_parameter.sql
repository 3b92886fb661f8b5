-- A BLOB parameter from a file stored by INSERT and by UPDATE; an empty one
-- stores null.
CREATE TABLE t (a INTEGER, bl BLOB);
INSERT INTO t VALUES (1, :p);
INSERT INTO t VALUES (2, NULL);
SELECT * FROM t;
UPDATE t SET bl = :p WHERE a = 2;
UPDATE t SET bl = :q WHERE a = 1;
SELECT * FROM t
