-- INTO without MEMORY writes a table of the query's database file, which
-- later statements read like any other table.
CREATE TABLE t (a INTEGER, b STRING(5));
INSERT INTO t VALUES (1, 'x');
INSERT INTO t VALUES (2, 'y');
INSERT INTO t VALUES (3, 'x');
SELECT * INTO kept FROM t WHERE b = 'x';
SELECT b, COUNT(*) AS n INTO counted FROM t GROUP BY b;
SELECT * FROM kept;
SELECT * FROM counted;
