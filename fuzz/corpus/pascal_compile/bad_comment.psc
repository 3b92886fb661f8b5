{ unterminated
