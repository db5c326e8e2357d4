#pragma once
// Which spectrum text file an item is written to and read back from: a steady-state spectrum
// ("{KV:SS}"), a gated steady-state spectrum ("{KV:GSS}") or a FRAP recovery ("{KV:FRAP}").
// The window takes it from the present mode's row.
enum class ScanTextFormat { SteadyState, Gated, Frap };
