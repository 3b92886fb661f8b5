-- INTO MEMORY: the matching rows of one table are copied (the statement
-- itself shows them from the base table); a grouped result is written
-- into the target directly.
CREATE TABLE t (a INTEGER, b STRING(5), c FLOAT);
INSERT INTO t VALUES (1, 'x', 0.5);
INSERT INTO t VALUES (2, 'y', 1.5);
INSERT INTO t VALUES (3, 'x', 2.5);
INSERT INTO t VALUES (4, 'y', NULL);
SELECT a, b INTO MEMORY r FROM t WHERE c > 1;
SELECT * FROM MEMORY r;
SELECT b, SUM(a) AS total, COUNT(*) AS n INTO MEMORY g FROM t GROUP BY b;
SELECT * FROM MEMORY g;
SELECT a, c * 2 AS twice INTO MEMORY e FROM t WHERE a > 1;
SELECT * FROM MEMORY e;
-- A second INTO replaces the table.
SELECT a INTO MEMORY r FROM t WHERE a = 4;
SELECT * FROM MEMORY r;
