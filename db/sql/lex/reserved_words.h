// The engine's reserved-word table: 272 upper-case words whose index is
// their id. The parsers test tokens against these ids, so the order is
// fixed; the named constants below are the ids the parsers use by name.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "db/sql/lex/token.h"

namespace db {

// Reserved-word ids by name ("END-EXEC" is rwEND_EXEC).
enum TReservedWordId : std::uint16_t {
  // Each number must equal the word's index in ReservedWords; nothing compares the two lists at
  // compile time. Id 0 is a real word, so zero cannot mean "no word"; kReservedWordCount does
  // that.
  rwABSOLUTE = 0, rwACTION = 1, rwADD = 2, rwALL = 3, rwALLOCATE = 4, rwALTER = 5,
  rwAND = 6, rwANY = 7, rwARE = 8, rwAS = 9, rwASC = 10, rwASSERTION = 11,
  rwAT = 12, rwAUTHORIZATION = 13, rwAVG = 14, rwBEGIN = 15, rwBETWEEN = 16, rwBIT = 17,
  rwBIT_LENGTH = 18, rwBOTH = 19, rwBY = 20, rwCASCADE = 21, rwCASCADED = 22, rwCASE = 23,
  // Ids do not give the sort order: "_" sorts after the letters, so CHARACTER_LENGTH (29) comes
  // before CHAR_LENGTH (28) in a byte comparison. That is why the lookup bisects a separate sorted
  // index and not ReservedWords itself.
  rwCAST = 24, rwCATALOG = 25, rwCHAR = 26, rwCHARACTER = 27, rwCHAR_LENGTH = 28, rwCHARACTER_LENGTH = 29,
  rwCHECK = 30, rwCLOSE = 31, rwCOALESCE = 32, rwCOLLATE = 33, rwCOLLATION = 34, rwCOLUMN = 35,
  rwCOMMIT = 36, rwCONNECT = 37, rwCONNECTION = 38, rwCONSTRAINT = 39, rwCONSTRAINTS = 40, rwCONTINUE = 41,
  rwCONVERT = 42, rwCORRESPONDING = 43, rwCOUNT = 44, rwCREATE = 45, rwCROSS = 46, rwCURRENT = 47,
  rwCURRENT_DATE = 48, rwCURRENT_TIME = 49, rwCURRENT_TIMESTAMP = 50, rwCURRENT_USER = 51, rwCURSOR = 52, rwDATE = 53,
  rwDAY = 54, rwDEALLOCATE = 55, rwDEC = 56, rwDECIMAL = 57, rwDECLARE = 58, rwDEFAULT = 59,
  rwDEFERRABLE = 60, rwDEFERRED = 61, rwDELETE = 62, rwDESC = 63, rwDESCRIBE = 64, rwDESCRIPTOR = 65,
  rwDIAGNOSTICS = 66, rwDISCONNECT = 67, rwDISTINCT = 68, rwDOMAIN = 69, rwDOUBLE = 70, rwDROP = 71,
  // A C++ name cannot hold the hyphen, so rwEND_EXEC differs from its table text: a lookup of
  // "END-EXEC" gives 74, while "END_EXEC" with an underscore is not found. In the table, 74 is the
  // fifth word of the row marked 70.
  rwELSE = 72, rwEND = 73, rwEND_EXEC = 74, rwESCAPE = 75, rwEXCEPT = 76, rwEXCEPTION = 77,
  rwEXEC = 78, rwEXECUTE = 79, rwEXISTS = 80, rwEXTERNAL = 81, rwEXTRACT = 82, rwFALSE = 83,
  rwFETCH = 84, rwFIRST = 85, rwFLOAT = 86, rwFOR = 87, rwFOREIGN = 88, rwFOUND = 89,
  rwFROM = 90, rwFULL = 91, rwGET = 92, rwGLOBAL = 93, rwGO = 94, rwGOTO = 95,
  rwGRANT = 96, rwGROUP = 97, rwHAVING = 98, rwHOUR = 99, rwIDENTITY = 100, rwIMMEDIATE = 101,
  rwIN = 102, rwINDICATOR = 103, rwINITIALLY = 104, rwINNER = 105, rwINPUT = 106, rwINSENSITIVE = 107,
  rwINSERT = 108, rwINT = 109, rwINTEGER = 110, rwINTERSECT = 111, rwINTERVAL = 112, rwINTO = 113,
  rwIS = 114, rwISNULL = 115, rwISOLATION = 116, rwJOIN = 117, rwKEY = 118, rwLANGUAGE = 119,
  rwLAST = 120, rwLEADING = 121, rwLEFT = 122, rwLEVEL = 123, rwLIKE = 124, rwLOCAL = 125,
  rwLOWER = 126, rwMATCH = 127, rwMAX = 128, rwMEMORY = 129, rwMIN = 130, rwMINUS = 131,
  rwMINUTE = 132, rwMODULE = 133, rwMONTH = 134, rwNAMES = 135, rwNATIONAL = 136, rwNATURAL = 137,
  // A null parameter does not arrive as rwNULL. Its token keeps a number or quoted-string type and
  // carries the null in ParamValue, so code that accepts NULL by this id has to handle such tokens
  // separately. The same goes for Boolean parameters and rwTRUE or rwFALSE.
  rwNCHAR = 138, rwNEXT = 139, rwNO = 140, rwNOT = 141, rwNULL = 142, rwNULLIF = 143,
  rwNUMERIC = 144, rwOCTET_LENGTH = 145, rwOF = 146, rwON = 147, rwONLY = 148, rwOPEN = 149,
  rwOPTION = 150, rwOR = 151, rwORDER = 152, rwOUTER = 153, rwOUTPUT = 154, rwOVERLAPS = 155,
  rwPAD = 156, rwPARTIAL = 157, rwPOSITION = 158, rwPRECISION = 159, rwPREPARE = 160, rwPRESERVE = 161,
  rwPRIMARY = 162, rwPRIOR = 163, rwPRIVILEGES = 164, rwPROCEDURE = 165, rwPUBLIC = 166, rwREAD = 167,
  rwREAL = 168, rwREFERENCES = 169, rwRELATIVE = 170, rwRESTRICT = 171, rwREVOKE = 172, rwRIGHT = 173,
  rwROLLBACK = 174, rwROWS = 175, rwSCHEMA = 176, rwSCROLL = 177, rwSECOND = 178, rwSECTION = 179,
  rwSELECT = 180, rwSESSION = 181, rwSESSION_USER = 182, rwSET = 183, rwSIZE = 184, rwSMALLINT = 185,
  rwSOME = 186, rwSPACE = 187, rwSQL = 188, rwSQLCODE = 189, rwSQLERROR = 190, rwSQLSTATE = 191,
  rwSUBSTRING = 192, rwSUM = 193, rwSYSTEM_USER = 194, rwTABLE = 195, rwTEMPORARY = 196, rwTHEN = 197,
  rwTIME = 198, rwTIMESTAMP = 199, rwTIMEZONE_HOUR = 200, rwTIMEZONE_MINUTE = 201, rwTO = 202, rwTOP = 203,
  rwTRAILING = 204, rwTRANSACTION = 205, rwTRANSLATE = 206, rwTRANSLATION = 207, rwTRIM = 208, rwTRUE = 209,
  rwUNION = 210, rwUNIQUE = 211, rwUNKNOWN = 212, rwUPDATE = 213, rwUPPER = 214, rwUSAGE = 215,
  rwUSER = 216, rwUSING = 217, rwVALUE = 218, rwVALUES = 219, rwVARCHAR = 220, rwVARYING = 221,
  rwVIEW = 222, rwWHEN = 223, rwWHENEVER = 224, rwWHERE = 225, rwWITH = 226, rwWORK = 227,
  // After rwZONE the words are no longer alphabetical. Adding a word at the end keeps the existing
  // ids, while inserting one at its alphabetical place would shift every id behind it.
  rwWRITE = 228, rwYEAR = 229, rwZONE = 230, rwPASSWORD = 231, rwBLOBCOMPRESSIONLEVEL = 232, rwBLOBBLOCKSIZE = 233,
  rwLASTAUTOINC = 234, rwMODIFY = 235, rwNEW = 236, rwINDEX = 237, rwNOCASE = 238, rwLTRIM = 239,
  rwRTRIM = 240, rwPOS = 241, rwLENGTH = 242, rwSYSDATE = 243, rwNOW = 244, rwTODATE = 245,
  rwTOSTRING = 246, rwAUTOINDEXES = 247, rwNOAUTOINDEXES = 248, rwQUARTER = 249, rwWEEKDAY = 250, rwDAYOFWEEK = 251,
  // rwABS is the last id that fits in one byte; from rwCEILING = 256 on, storing an id in eight
  // bits would turn it into another word's id, 256 becoming 0, rwABSOLUTE.
  rwDAYNAME = 252, rwMONTHNAME = 253, rwMSECOND = 254, rwABS = 255, rwCEILING = 256, rwCEIL = 257,
  // Short and long spellings have ids of their own: a test for rwPOWER does not match POW (261),
  // nor does rwRANDOM match RAND (263). Code that accepts both has to test both.
  rwFLOOR = 258, rwMOD = 259, rwPOWER = 260, rwPOW = 261, rwRANDOM = 262, rwRAND = 263,
  rwROUND = 264, rwSIGN = 265, rwTRUNCATE = 266, rwTRUNC = 267, rwSHL = 268, rwSHR = 269,
  // The last id plus one, 272, must equal kReservedWordCount. A further word would take id 272, so
  // the count has to grow to 273 and the table needs the word at the same place; otherwise the new
  // id would equal the value that means "not found" and "any word".
  rwXOR = 270, rwHEX = 271,
};

// The words in id order.
extern const std::array<std::string_view, kReservedWordCount> ReservedWords;

// The id of an upper-case word (exact match), or kReservedWordCount.
std::uint16_t LookupReservedWord(std::string_view upperWord);

// True when the token is a reserved word with this id; the id
// kReservedWordCount matches any reserved word.
bool IsReservedWord(const TToken& token, std::uint16_t id);

}  // namespace db
