-- TOP with ORDER BY and INTO stores exactly the window of the ordered rows,
-- whichever node writes them; without ORDER BY the window of the rows as
-- they come.
CREATE TABLE t (a INTEGER, b STRING(5));
INSERT INTO t VALUES (3, 'x');
INSERT INTO t VALUES (1, 'y');
INSERT INTO t VALUES (5, 'x');
INSERT INTO t VALUES (2, 'z');
INSERT INTO t VALUES (4, 'y');
INSERT INTO t VALUES (6, 'z');
SELECT TOP 2, 2 a, b INTO w1 FROM t ORDER BY a DESC;
SELECT * FROM w1;
SELECT TOP 3 a, a * 10 AS x INTO w2 FROM t ORDER BY x DESC;
SELECT * FROM w2;
SELECT TOP 1, 2 b, SUM(a) AS s INTO w3 FROM t GROUP BY b ORDER BY b;
SELECT * FROM w3;
SELECT TOP 2, 3 a, a + 1 AS n INTO w4 FROM t;
SELECT * FROM w4;
SELECT TOP 0 a, a + 1 AS n INTO w5 FROM t ORDER BY a;
SELECT * FROM w5;
