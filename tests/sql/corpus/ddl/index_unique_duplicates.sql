-- A unique index over keys that repeat is refused and not created: the
-- later duplicate goes in.
CREATE TABLE k1 (k INTEGER);
INSERT INTO k1 VALUES (1);
INSERT INTO k1 VALUES (1);
CREATE UNIQUE INDEX ux ON k1 (k);
