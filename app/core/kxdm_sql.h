// The SQL texts of the data module's five queries, line by line as the
// queries store them (the trailing blanks and the empty last lines belong
// to the texts). Each takes the current order's key as the parameters
// :auftragsnr and :Auftragsuffix.
#pragma once

#include <array>

namespace station {

// The fired shots of the current order, by shot number.
inline constexpr std::array<const char*, 5> kZuendungenSql = {
    "select * from messwerte",
    "where",
    "  auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix",
    "and zuendergebnis > 0",
    "order by messwertnr",
};

// The shots without firing, by shot number.
inline constexpr std::array<const char*, 5> kKeineZuendungSql = {
    "select * from messwerte",
    "where",
    "  auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix",
    "and zuendergebnis <1",
    "order by messwertnr",
};

// All shots of the current order, by stimulus.
inline constexpr std::array<const char*, 4> kMWSortiertSql = {
    "select * from messwerte",
    "where",
    "  auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix",
    "order by Regelparameter",
};

// One row per stimulus value.
inline constexpr std::array<const char*, 17> kBewertungSql = {
    "SELECT  ",
    "  M.Regelparameter, ",
    "  SUM(M.Zuendergebnis) AS NX, ",
    "  COUNT(M.Messwertnr) - SUM(M.Zuendergebnis) AS N0,",
    "  COUNT(M.Messwertnr) as Anzahl, ",
    "  AVG(M.Zuenderwiderstand) as Xq_Widerstand, ",
    "  AVG(M.Zuendverzoegerung) as Xq_Verzoegerung, ",
    "  Min(M.Zuenderwiderstand) as Min_Widerstand, ",
    "  Min(M.Zuendverzoegerung) as Min_Verzoegerung, ",
    "  Max(M.Zuenderwiderstand) as Max_Widerstand, ",
    "  Max(M.Zuendverzoegerung) as Max_Verzoegerung",
    "FROM  Messwerte M",
    "WHERE  ",
    "  auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix",
    "GROUP BY  M.Regelparameter",
    "ORDER BY  M.Regelparameter",
    "",
};

// One row per stimulus level.
inline constexpr std::array<const char*, 12> kRegelstufenSql = {
    "SELECT  ",
    "  M.Regelstufe,",
    "  SUM(M.Zuendergebnis) AS NX, ",
    "  COUNT(M.Messwertnr) - SUM(M.Zuendergebnis) AS N0,",
    "  COUNT(M.Messwertnr) as Anzahl,",
    "  AVG(M.Regelparameter) AS Regelparameter",
    "FROM  Messwerte M",
    "WHERE  ",
    "  auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix",
    "GROUP BY  M.Regelstufe",
    "ORDER BY  M.Regelstufe",
    "",
};

}  // namespace station
