CREATE TABLE notes (id INTEGER, txt STRING(30));
INSERT INTO notes VALUES (1, 'a;b');   -- the semicolon inside quotes; and this one
/* a comment; with a semicolon */ INSERT INTO notes VALUES (2, 'it''s');;
;
(SELECT txt FROM notes WHERE id = 2);
SELECT id, txt FROM notes WHERE txt = :t ORDER BY id
