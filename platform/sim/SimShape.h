#pragma once
// Where on the time axis one detected photon of the sample lands: the decay convolved with the
// instrument response (plus the scatter, which follows the response itself), integrated over
// each channel in closed form (a Gaussian convolved with an exponential has an error-function
// cumulative distribution), so narrow responses and short lifetimes are as exact as long ones.
//
// Times are folded into one excitation period: the tail of a decay longer than the period
// arrives after the next pulses, as it does on the instrument. Channels that lie beyond the
// period (a range longer than the period) receive nothing.
#include "SimParameters.h"
#include <vector>

namespace Sim {

// Cumulative distribution of a Gaussian (centre mu, standard deviation sigma > 0) convolved
// with a unit exponential of time constant tau > 0, at x.
double GaussExpCdf(double x, double mu, double sigma, double tau);

// Probability that one photon of the sample (decay and scatter; no background) arrives in each
// channel of the range, and as one more element at the end, that it arrives outside the range.
// The Channels + 1 values sum to 1. The parameters are taken as given (sanitise them first).
std::vector<double> SampleChannelShares(const SimParameters& parameters);

} // namespace Sim
