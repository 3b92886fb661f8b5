-- A sub-query over the table the outer statement filters: its DISTINCT and
-- its ORDER BY add indexes to that table while the outer condition runs.
CREATE TABLE t (id INTEGER, g INTEGER);
INSERT INTO t VALUES (1, 5);
INSERT INTO t VALUES (2, 5);
INSERT INTO t VALUES (3, 6);
INSERT INTO t VALUES (4, 1);
SELECT id FROM t WHERE id IN (SELECT DISTINCT g FROM t);
SELECT id FROM t WHERE id NOT IN (SELECT id FROM t WHERE g = 5 ORDER BY g, id);
SELECT id FROM t WHERE id = (SELECT MAX(g) FROM t WHERE g < 6) - 1;
