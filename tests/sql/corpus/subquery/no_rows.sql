-- A scalar sub-query without rows fails when it is evaluated.
CREATE TABLE t (id INTEGER);
INSERT INTO t VALUES (1);
SELECT id FROM t WHERE id = (SELECT id FROM t WHERE id > 5);
