-- A token after the WHERE condition.
CREATE TABLE t (a INTEGER, b INTEGER);
UPDATE t SET a = 1 WHERE b = 2 x
