-- A parameter inside a sub-query is a value, never SQL text: only equal rows match.
CREATE TABLE t (id INTEGER, name STRING(12));
INSERT INTO t VALUES (1, 'a');
INSERT INTO t VALUES (2, ''') OR (1=1');
INSERT INTO t VALUES (3, ') OR (1=1');
SELECT id FROM t WHERE id IN (SELECT id FROM t WHERE name = :p);
SELECT id FROM t WHERE EXISTS (SELECT id FROM t WHERE name = :p) AND id = 1;
SELECT id FROM t WHERE id = (SELECT id FROM t WHERE name = :p);
