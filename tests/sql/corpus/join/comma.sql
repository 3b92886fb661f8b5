-- FROM lists: an equality between two items makes an inner join on it,
-- none a cross join; a table may appear twice without aliases; a join
-- written before its right operand's ON binds to that operand. WHERE
-- equalities make no keys below an outer join.
CREATE TABLE a (k INTEGER, x INTEGER);
CREATE TABLE b (k INTEGER, y INTEGER);
CREATE TABLE c (k INTEGER, z INTEGER);
INSERT INTO a VALUES (1, 10);
INSERT INTO a VALUES (2, 20);
INSERT INTO a VALUES (3, 30);
INSERT INTO b VALUES (1, 100);
INSERT INTO b VALUES (2, 200);
INSERT INTO b VALUES (2, 201);
INSERT INTO c VALUES (2, 1000);
SELECT x, y FROM a, b WHERE a.k = b.k;
SELECT x, y FROM a, b WHERE b.k = a.k AND y > 150;
SELECT x, y FROM a, b WHERE a.k < b.k;
SELECT x, z FROM a, c;
SELECT * FROM c, c;
SELECT x, y, z FROM a JOIN b JOIN c ON b.k = c.k ON a.k = b.k;
SELECT x, y, z FROM a LEFT JOIN b JOIN c ON b.k = c.k ON a.k = b.k;
SELECT x, y, z FROM a LEFT JOIN b ON a.k = b.k JOIN c ON c.k = b.k;
SELECT x, y FROM (a LEFT JOIN b ON a.k = b.k) WHERE x > 15;
SELECT x, y, z FROM a LEFT JOIN (b JOIN c ON b.k = c.k) ON a.k = b.k WHERE y = z;
