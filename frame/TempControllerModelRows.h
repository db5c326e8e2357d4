// The temperature-controller models, one row a line, read by TempControllerModels.h (the
// program, the settings page, the configurator, the simulators) and by scripts/run.sh's
// temp_controller(), which takes the first three fields of each line that starts with
// KV_TEMP_MODEL: keep a row on one line and its fields in this order.
//
//            type  settings key    simulator kind  ITC model  configurator entry  settings page name
KV_TEMP_MODEL(1,    "Eurotherm",    "8100tw",       0,         "Eurotherm",        "RQ-QTM Dipstick Controller")
KV_TEMP_MODEL(2,    "Cryostat",     "cryostat",     1,         "ITC502",           "Oxford ITC502/3 Controller")
KV_TEMP_MODEL(2,    "Cryostat",     "cryostat",     2,         "ITC503",           "Oxford ITC502/3 Controller")
KV_TEMP_MODEL(3,    "WaterBath",    "bath",         0,         "Waterbath",        "Thermo NESLAB RTE7 Water Bath")
KV_TEMP_MODEL(4,    "ThermoArctic", "circulator",   0,         "ThermoArctic",     "Thermo NESLAB Arctic Water Bath")
