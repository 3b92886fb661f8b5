-- A scalar sub-query with two rows fails.
CREATE TABLE t (id INTEGER);
INSERT INTO t VALUES (1);
INSERT INTO t VALUES (2);
SELECT id FROM t WHERE id = (SELECT id FROM t);
