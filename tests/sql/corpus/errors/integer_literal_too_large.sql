-- Beyond the 64-bit range an integer literal is refused.
SELECT 9223372036854775808 AS o FROM one;
