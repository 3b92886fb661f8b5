-- UPDATE changes every row of its WHERE once, also rows the change takes
-- out of the condition or moves in the order, and reports the count.
CREATE TABLE t (a INTEGER, b STRING(10), flag INTEGER);
INSERT INTO t VALUES (1, 'x', 0);
INSERT INTO t VALUES (2, 'y', 0);
INSERT INTO t VALUES (3, 'z', 1);
UPDATE t SET a = a + 1;
UPDATE t SET flag = 1 WHERE flag = 0;
UPDATE t SET a = a * 10, b = b + b WHERE a >= 3;
UPDATE t SET flag = 2 WHERE b = 'none';
SELECT * FROM t
