# Reference fit of binary dose-response series by R's glm, for checking the
# station's maximum-likelihood evaluation. Base R only.
#
# Usage: Rscript reference.R [FILE]   (no FILE or "-": standard input)
#
# Input: one line per stimulus level, blank lines and "#" comments ignored:
#   <series> <link> <x> <NX> <N0>
# series: a name without blanks; link: probit or logit; x: the stimulus;
# NX fired, N0 not fired at x. The lines of a series need not be adjacent.
#
# Output: one line per series, in the order of its first appearance:
#   <series> ok <mu> <sigma> <S> <SE(mu)> <SE(sigma)>
# with eta = a + b x fitted by glm(cbind(NX, N0) ~ x), mu = -a/b,
# sigma = 1/b, S = sigma (probit) or sigma * pi / sqrt(3) (logit), the
# standard errors by the delta method on vcov, 17 significant digits; or a
# marker instead of the numbers:
#   <series> separated      no fire above the largest no-fire stimulus
#                           (or only fires, or only no-fires)
#   <series> notconverged   glm did not converge
#   <series> slope          b <= 0

args <- commandArgs(trailingOnly = TRUE)
source <- if (length(args) == 0 || args[1] == "-") file("stdin") else args[1]
rows <- read.table(source, header = FALSE, comment.char = "#", stringsAsFactors = FALSE,
                   col.names = c("series", "link", "x", "NX", "N0"),
                   colClasses = c("character", "character", "numeric", "numeric", "numeric"))

fmt <- function(v) sprintf("%.17g", v)

for (name in unique(rows$series)) {
  s <- rows[rows$series == name, ]
  link <- s$link[1]
  if (!(link %in% c("probit", "logit"))) stop("unknown link: ", link)
  fires <- s$x[s$NX > 0]
  noFires <- s$x[s$N0 > 0]
  if (length(fires) == 0 || length(noFires) == 0 || max(noFires) <= min(fires)) {
    cat(name, "separated\n")
    next
  }
  control <- glm.control(epsilon = 1e-12, maxit = 100)
  fit <- glm(cbind(NX, N0) ~ x, family = binomial(link = link), data = s, control = control)
  if (!fit$converged) {
    cat(name, "notconverged\n")
    next
  }
  # glm stops on the deviance, which is flat at the optimum: the probit's
  # coefficients can still be 1e-8 off, and vcov holds the weights of the
  # iterate before the last. Restarting from the estimate until it stands
  # still polishes both.
  for (k in 1:50) {
    again <- glm(cbind(NX, N0) ~ x, family = binomial(link = link), data = s, control = control,
                 start = coef(fit))
    change <- max(abs(coef(again) - coef(fit)) / pmax(1, abs(coef(fit))))
    fit <- again
    if (change < 1e-15) break
  }
  a <- unname(coef(fit)[1])
  b <- unname(coef(fit)[2])
  if (!(b > 0)) {
    cat(name, "slope\n")
    next
  }
  v <- vcov(fit)
  gMu <- c(-1 / b, a / b^2)
  gSigma <- c(0, -1 / b^2)
  seMu <- sqrt(drop(t(gMu) %*% v %*% gMu))
  seSigma <- sqrt(drop(t(gSigma) %*% v %*% gSigma))
  sigma <- 1 / b
  S <- if (link == "logit") sigma * pi / sqrt(3) else sigma
  cat(paste(name, "ok", fmt(-a / b), fmt(sigma), fmt(S), fmt(seMu), fmt(seSigma)), "\n", sep = "")
}
