// Evaluation script of the Langlie method: Probit maximum likelihood over the
// shots per stimulus (the Bewertung query), written into the current order.
// The part that writes the order is the same in every evaluation script and
// the fit the same in the four ML scripts: the engine has no include of
// other script files.

// The figures of one evaluation, set by the method's part: HasXq/HasS are
// false where the order's field stays null; Margin is the standard error
// DeltaXq is built on (S/sqrt N or SE(mu)); HasH tells whether H_SQRT holds.
var
  Xq, S, Margin, HSqrt: Double;
  HasXq, HasS, HasH: Boolean;
  NEff: Integer;
  Admissible: Boolean;
  Reason, Summary: string;

// Sets a float field of the order.
procedure SetFloat(name: string; value: Double);
begin
  Auftraege.FieldByName(name).AsFloat := value;
end;

// Writes the figures into the order: the table values, the margins towards
// the tested side, the quantile factors, the tested range (when testRange)
// and the texts; the operator's verdict Bewertung only when it is null.
procedure WriteResult(method: string; testRange: Boolean);
var
  p, tTest, fTest, deltaXq, deltas, mue, sigma: Double;
begin
  p := ReadKXSIniFloat('SYSTEMPARAMETER', 'Vertrauensniveau', 95, 0);
  tTest := T_Test(NEff, p);
  fTest := F_Test(NEff - 1, p);
  Auftraege.Edit;
  SetFloat('TTest', tTest);
  SetFloat('FTest', fTest);
  SetFloat('K1', 2.326347874);
  SetFloat('K2', 3.090232306);
  SetFloat('K3', 3.719016485);
  if HasXq then SetFloat('Xq', Xq) else Auftraege.FieldByName('Xq').Clear;
  if HasS and HasXq and (fTest >= 0) then
  begin
    deltaXq := tTest * Margin;
    deltas := S * (Sqrt(fTest) - 1);
    if Auftraege.FieldByName('Verfahren').AsString = 'No-Fire' then
      mue := Xq - deltaXq
    else
      mue := Xq + deltaXq;
    sigma := S + deltas;
    SetFloat('S', S);
    SetFloat('DeltaXq', deltaXq);
    SetFloat('Deltas', deltas);
    SetFloat('Mue', mue);
    SetFloat('Sigma', sigma);
    SetFloat('Xmax', mue + 3.090232306 * sigma);
    SetFloat('Xmin', mue - 3.090232306 * sigma);
  end
  else
  begin
    Auftraege.FieldByName('S').Clear;
    Auftraege.FieldByName('DeltaXq').Clear;
    Auftraege.FieldByName('Deltas').Clear;
    Auftraege.FieldByName('Mue').Clear;
    Auftraege.FieldByName('Sigma').Clear;
    Auftraege.FieldByName('Xmax').Clear;
    Auftraege.FieldByName('Xmin').Clear;
  end;
  if HasH then SetFloat('H_SQRT', HSqrt) else Auftraege.FieldByName('H_SQRT').Clear;
  if testRange then
  begin
    MWSortiert.First;
    if MWSortiert.Eof then
    begin
      Auftraege.FieldByName('XMin_Test').Clear;
      Auftraege.FieldByName('XMax_Test').Clear;
    end
    else
    begin
      SetFloat('XMin_Test', MWSortiert.FieldByName('Regelparameter').AsFloat);
      MWSortiert.Last;
      SetFloat('XMax_Test', MWSortiert.FieldByName('Regelparameter').AsFloat);
    end;
  end;
  if Admissible then
    Auftraege.FieldByName('Bewertungzulaessig').AsInteger := 1
  else
    Auftraege.FieldByName('Bewertungzulaessig').AsInteger := 0;
  Auftraege.FieldByName('BewertungzulaessigText').AsString := Reason;
  Auftraege.FieldByName('BewertetNach').AsString := method;
  Auftraege.FieldByName('BewertungText').AsString := method + ': n = ' + IntToStr(NEff) + Summary + '; ' + Reason;
  if Auftraege.FieldByName('Bewertung').IsNull then
    Auftraege.FieldByName('Bewertung').AsInteger := 0;
  Auftraege.Post;
end;

// Reopens the grouped queries so that they hold the order's current shots.
procedure ReopenQueries;
begin
  Bewertung.Close;
  Bewertung.Open;
  Regelstufen.Close;
  Regelstufen.Open;
  MWSortiert.Close;
  MWSortiert.Open;
end;

// Maximum likelihood over the Bewertung rows (x, NX fired of Anzahl) in
// eta = a + b x, probit or logit, by scoring with the expected information
// and step halving. This part is the same in the four ML scripts.
var
  RowX: array of Double;
  RowNX, RowN: array of Integer;
  RowCount: Integer;
  UseLogit: Boolean;
  ProbFire, ProbNoFire: Double;  // set by SetProbabilities
  LLValid: Boolean;              // false when the last LogLikelihood is minus infinity
  Ua, Ub, Iaa, Iab, Ibb: Double; // score and expected information, set by ScoreAt

// erfc(x) in double precision: for |x| < 1 as 1 - erf(x) from the series
// erf(x) = 2/sqrt(pi) exp(-x^2) sum 2^n x^(2n+1) / (1*3*...*(2n+1)) (all
// terms positive), for x >= 1 by the continued fraction
// erfc(x) = exp(-x^2)/sqrt(pi) / (x + (1/2)/(x + (2/2)/(x + ...))),
// evaluated by the modified Lentz method; erfc(-x) = 2 - erfc(x).
// exp(-x^2) is taken as exp(-xs^2) exp(-(x - xs)(x + xs)) with xs = x to
// 1/16, whose square is exact: x^2 rounded would cost up to x^2 ulps.
function Erfc(x: Double): Double;
var
  ax, xs, gauss, term, sum, f, c, d, delta, an: Double;
  n: Integer;
begin
  ax := Abs(x);
  xs := Int(ax * 16) / 16;
  gauss := Exp(-xs * xs) * Exp(-(ax - xs) * (ax + xs));
  if ax < 1 then
  begin
    term := ax;
    sum := ax;
    n := 0;
    while term > sum * 1e-17 do
    begin
      n := n + 1;
      term := term * 2 * ax * ax / (2 * n + 1);
      sum := sum + term;
    end;
    Result := 1 - 2 / Sqrt(Pi) * gauss * sum;
    if x < 0 then Result := 2 - Result;
    Exit;
  end;
  if ax > 27 then
    Result := 0
  else
  begin
    f := ax;
    c := ax;
    d := 0;
    n := 0;
    delta := 0;
    while (n < 10000) and (Abs(delta - 1) > 3e-16) do
    begin
      n := n + 1;
      an := n / 2;
      d := ax + an * d;
      d := 1 / d;
      c := ax + an / c;
      delta := c * d;
      f := f * delta;
    end;
    Result := gauss / Sqrt(Pi) / f;
  end;
  if x < 0 then Result := 2 - Result;
end;

// Sets ProbFire and ProbNoFire at eta, each computed directly so that
// both tails keep their relative precision.
procedure SetProbabilities(eta: Double);
var
  e: Double;
begin
  if eta > 40 then eta := 40;
  if eta < -40 then eta := -40;
  if UseLogit then
  begin
    e := Exp(-Abs(eta));
    if eta >= 0 then
    begin
      ProbFire := 1 / (1 + e);
      ProbNoFire := e / (1 + e);
    end
    else
    begin
      ProbFire := e / (1 + e);
      ProbNoFire := 1 / (1 + e);
    end;
  end
  else
  begin
    ProbFire := 0.5 * Erfc(-eta / Sqrt(2));
    ProbNoFire := 0.5 * Erfc(eta / Sqrt(2));
  end;
end;

// dP/deta at eta; ProbFire and ProbNoFire must hold the values at eta.
function Density(eta: Double): Double;
begin
  if UseLogit then
    Result := ProbFire * ProbNoFire
  else if Abs(eta) > 40 then
    Result := 0
  else
    Result := Exp(-0.5 * eta * eta) / Sqrt(2 * Pi);
end;

// The log-likelihood at (a, b); LLValid false when it is minus infinity or
// eta leaves the range where it is computed.
function LogLikelihood(a, b: Double): Double;
var
  i: Integer;
  eta: Double;
begin
  Result := 0;
  LLValid := True;
  for i := 0 to RowCount - 1 do
  begin
    eta := a + b * RowX[i];
    if Abs(eta) > 1e6 then
    begin
      LLValid := False;
      Exit;
    end;
    SetProbabilities(eta);
    if RowNX[i] > 0 then
    begin
      if ProbFire <= 0 then
      begin
        LLValid := False;
        Exit;
      end;
      Result := Result + RowNX[i] * Ln(ProbFire);
    end;
    if RowN[i] > RowNX[i] then
    begin
      if ProbNoFire <= 0 then
      begin
        LLValid := False;
        Exit;
      end;
      Result := Result + (RowN[i] - RowNX[i]) * Ln(ProbNoFire);
    end;
  end;
end;

// Sets the score (Ua, Ub) and the expected information at (a, b).
procedure ScoreAt(a, b: Double);
var
  i: Integer;
  eta, pq, f, u, w: Double;
begin
  Ua := 0;
  Ub := 0;
  Iaa := 0;
  Iab := 0;
  Ibb := 0;
  for i := 0 to RowCount - 1 do
  begin
    eta := a + b * RowX[i];
    SetProbabilities(eta);
    pq := ProbFire * ProbNoFire;
    if pq > 0 then
    begin
      f := Density(eta);
      u := (RowNX[i] - RowN[i] * ProbFire) * f / pq;
      w := RowN[i] * f * f / pq;
      Ua := Ua + u;
      Ub := Ub + u * RowX[i];
      Iaa := Iaa + w;
      Iab := Iab + w * RowX[i];
      Ibb := Ibb + w * RowX[i] * RowX[i];
    end;
  end;
end;

// Reads the Bewertung rows into the arrays.
procedure LoadRows;
var
  n: Integer;
begin
  n := Bewertung.RecordCount;
  SetLength(RowX, n);
  SetLength(RowNX, n);
  SetLength(RowN, n);
  RowCount := 0;
  Bewertung.First;
  while (not Bewertung.Eof) and (RowCount < n) do
  begin
    if Bewertung.FieldByName('Anzahl').AsInteger > 0 then
    begin
      RowX[RowCount] := Bewertung.FieldByName('Regelparameter').AsFloat;
      RowNX[RowCount] := Bewertung.FieldByName('NX').AsInteger;
      RowN[RowCount] := Bewertung.FieldByName('Anzahl').AsInteger;
      RowCount := RowCount + 1;
    end;
    Bewertung.Next;
  end;
end;

// Fits the line and sets the figures; not admissible when fires and
// no-fires are separated, b <= 0 or the fit does not converge: then Xq is
// the mean stimulus and S with all that follows from it null.
procedure EvaluateMaxLikelihood(logit: Boolean);
var
  i, iteration, h, shots: Integer;
  sumX, smallestFire, largestNoFire, a, b, ll, next, acceptable, det, da, db, mu, sigma, ga, gb, varA, varB, covAB,
    varMu, seSigma: Double;
  anyFire, anyNoFire, converged: Boolean;
begin
  UseLogit := logit;
  LoadRows;
  HasXq := False;
  HasS := False;
  HasH := False;
  Admissible := False;
  Summary := '';
  shots := 0;
  sumX := 0;
  anyFire := False;
  anyNoFire := False;
  smallestFire := 0;
  largestNoFire := 0;
  for i := 0 to RowCount - 1 do
  begin
    shots := shots + RowN[i];
    sumX := sumX + RowN[i] * RowX[i];
    if (RowNX[i] > 0) and ((not anyFire) or (RowX[i] < smallestFire)) then
    begin
      smallestFire := RowX[i];
      anyFire := True;
    end;
    if (RowN[i] > RowNX[i]) and ((not anyNoFire) or (RowX[i] > largestNoFire)) then
    begin
      largestNoFire := RowX[i];
      anyNoFire := True;
    end;
  end;
  NEff := shots;
  if shots > 0 then
  begin
    Xq := sumX / shots;
    HasXq := True;
  end;
  if (not anyFire) or (not anyNoFire) or (largestNoFire <= smallestFire) then
  begin
    Reason := 'Zündungen und Versager getrennt';
    Exit;
  end;
  a := 0;
  b := 0;
  converged := False;
  ll := LogLikelihood(a, b);
  iteration := 0;
  while (iteration < 50) and not converged do
  begin
    iteration := iteration + 1;
    ScoreAt(a, b);
    det := Iaa * Ibb - Iab * Iab;
    if not (det > 0) then Break;
    da := (Ibb * Ua - Iab * Ub) / det;
    db := (Iaa * Ub - Iab * Ua) / det;
    // Convergence is judged on the full scoring step: near the optimum the
    // likelihood's change is below rounding, and halving would stop early.
    if (Abs(da) < 1e-10) and (Abs(db) < 1e-10) then
    begin
      a := a + da;
      b := b + db;
      converged := True;
    end
    else
    begin
      // A step is halved while it loses likelihood beyond rounding.
      acceptable := ll - 1e-12 * Abs(ll);
      next := LogLikelihood(a + da, b + db);
      h := 0;
      while (h < 60) and not (LLValid and (next >= acceptable)) do
      begin
        da := da / 2;
        db := db / 2;
        next := LogLikelihood(a + da, b + db);
        h := h + 1;
      end;
      if not LLValid then Break;
      a := a + da;
      b := b + db;
      ll := next;
    end;
  end;
  if converged then
  begin
    ScoreAt(a, b);
    det := Iaa * Ibb - Iab * Iab;
    if det > 0 then
    begin
      varA := Ibb / det;
      varB := Iaa / det;
      covAB := -Iab / det;
    end
    else
      converged := False;
  end;
  if not converged then
  begin
    Reason := 'ML-Schätzung konvergiert nicht';
    Exit;
  end;
  if not (b > 0) then
  begin
    Reason := 'Steigung nicht positiv';
    Exit;
  end;
  mu := -a / b;
  sigma := 1 / b;
  ga := -1 / b;
  gb := a / (b * b);
  varMu := ga * ga * varA + 2 * ga * gb * covAB + gb * gb * varB;
  if varMu < 0 then varMu := 0;
  seSigma := Sqrt(varB) / (b * b);
  Xq := mu;
  if logit then
    S := sigma * Pi / Sqrt(3)
  else
    S := sigma;
  Margin := Sqrt(varMu);
  HSqrt := seSigma / sigma;
  HasS := True;
  HasH := True;
  Admissible := True;
  Reason := 'Bewertung zulässig';
  Summary := ', Xq = ' + FloatToStr(Xq) + ', S = ' + FloatToStr(S) + ', SE(Xq) = ' + FloatToStr(Margin);
end;

// Evaluates the current order's shots and writes the result into the order.
function Bewerten: Boolean;
begin
  ReopenQueries;
  EvaluateMaxLikelihood(False);
  WriteResult('Probit-ML', False);
  Result := True;
end;
