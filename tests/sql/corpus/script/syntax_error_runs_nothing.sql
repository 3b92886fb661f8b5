-- A syntax error in the third statement: the first two do not run either.
CREATE TABLE t (a INTEGER);
INSERT INTO t VALUES (1);
SELECT a FROM t WHERE;
