-- A run error in the second of three statements of one script: the first
-- keeps its effect, the third does not run.
CREATE TABLE t (id AUTOINC, a INTEGER);
INSERT INTO t (a) VALUES (1);
UPDATE t SET a = 5; UPDATE t SET id = id; DELETE FROM t;
SELECT * FROM t
