-- A literal with an embedded quote keeps it inside a sub-query.
CREATE TABLE t (id INTEGER, name STRING(10));
INSERT INTO t VALUES (1, 'its');
INSERT INTO t VALUES (2, 'it''s');
INSERT INTO t VALUES (3, 'it');
SELECT id, name FROM t WHERE id IN (SELECT id FROM t WHERE name = 'it''s');
SELECT id FROM t WHERE EXISTS (SELECT id FROM t WHERE name = 'it''s') AND id < 2;
SELECT (SELECT name FROM t WHERE name = 'it''s') AS n FROM t WHERE id = 3;
