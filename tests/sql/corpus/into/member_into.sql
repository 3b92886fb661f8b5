-- INTO inside a member of a set operation has no effect.
CREATE TABLE t (a INTEGER);
INSERT INTO t VALUES (1);
SELECT a INTO kept FROM t UNION ALL SELECT a FROM t;
SELECT * FROM kept;
