-- Copying a table onto itself fails at the first row whose AutoInc value exists.
CREATE TABLE t (id AUTOINC, a INTEGER);
INSERT INTO t (a) VALUES (1);
INSERT INTO t (a) VALUES (2);
INSERT INTO t (a) SELECT a FROM t;
SELECT * FROM t;
INSERT INTO t SELECT * FROM t;
