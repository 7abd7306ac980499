// Wind and atmospheric-pressure forcing of the flow model.
//
// Sources, each selected by its cards:
//   - a spatially constant wind from curves (speed and direction series: an
//     XMDF group, a TSD file, a pair of XYS files or a met station's yearly
//     text files) and a spatially constant pressure curve, which raises the
//     water-level boundaries by the inverse barometer;
//   - met stations: wind series at points, spread to the cells by inverse
//     distance weights (or radial basis functions);
//   - gridded met files (Oceanweather, fleet, single files of wind or stress
//     with pressure, Blended Sea Winds) put on the cells through the cached
//     corner weights of "Intpcoef_wndfl.bin";
//   - precipitation and evaporation rates.
// Every step the momentum equations get the kinematic stress (stress divided
// by the water density, m^2/s^2) 0.0012 Cd(|W|) |W| W, or in the Lagrangian
// frame the drag of the wind relative to the water, and the gradient of the
// atmospheric pressure.
//
// Every reader takes the wind by one rule: the curve's uniform values when a
// wind curve is on, else the cells' arrays (stations or fields).
//
// Life in a run: WIND_DEFAULTS, WIND_CARDS while the control file is read,
// WIND_INIT after the friction set-up (reads the inputs and evaluates the
// start time), WIND_SUMMARY; then MET_EVAL at the start of every flow step
// and WIND_LAGRANGIAN_UPDATE in every outer iteration of the Lagrangian frame.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/arrays.h"
#include "base/cards.h"
#include "flow/flow.h"
#include "grid/projection.h"
#include "interp/interp.h"
#include "interp/interp_met.h"
#include "readers/free_format.h"

namespace vrx {

// One met station (a block of the control file).
struct MET_STATION_TYPE {
  std::string staname, stafile, stapath;
  int ntimes = 0;
  int itime = 1;             // start index of the time interpolation
  float windfactor = 1.0f;
  float anemheight = 10.0f;  // m
  double xsta = -999.0, ysta = -999.0;    // position in the flow grid's projection
  double lonsta = -999.0, latsta = -999.0;
  bool geographic = false;   // given by latitude and longitude
  std::vector<float> timesta;  // hours of model time
  std::vector<float> spdsta;   // speed; after set-up the x wind at 10 m
  std::vector<float> dirsta;   // direction; after set-up the y wind
  float power = 1.0f;
  int smoothiter = 0, smoothwidth = 0;
  float unow = 0.0f, vnow = 0.0f;  // wind at the current time, ramp included
  bool pressure = false;     // a pressure curve was given (not supported)
  int block_line = 0;        // control-file line of the block (messages)
  std::string file_card;     // the card that named the station's file and its line (messages)
  int file_line = 0;
};

// The most points a met grid may have: a global grid of 1/12 degree
// (4320 x 2160) holds some 9.3 million.
constexpr long long MET_GRID_MAX_POINTS = 16777216;

struct WIND_FORCING {
  // Switches of the sources.
  bool WIND_CURVE_ON = false, PRES_CURVE_ON = false;
  bool WIND_FIELD_ON = false, PRES_FIELD_ON = false;
  bool METSTA_WIND_ON = false, METSTA_PRES_ON = false;
  bool WIND_XY_ON = false, WIND_GRID_OUT_ON = false;
  bool RAINEVAP_ON = false;
  int MET_FILE_TYPE = 0;   // 0 Oceanweather, 1 Blended Sea Winds, 3 fleet, 6 single, 7 stress single
  int WIND_LAGRANGIAN = 0; // 1 the wind relative to the moving water

  std::string WIND_FILE_NAME, WIND_FILE_PATH, PRES_FILE_NAME, PRES_FILE_PATH;
  std::string WIND_XY_FILE_NAME, WIND_COEF_FILE_NAME;
  std::string WIND_GRID_OUT_FILE = "wind_grid.xyz";
  std::string RAINEVAP_CURVE_FILE, RAIN_CURVE_FILE, EVAP_CURVE_FILE;

  float AIR_WATER_DENSITY_RATIO = 0.0012f;
  float WIND_ANEMOMETER_HEIGHT = 10.0f;  // m
  float WIND_SPEED_FACTOR = 1.0f;
  float WIND_DRAG_KAPPA = 0.4f;
  float ATM_PRESSURE_AMBIENT = 101325.0f;  // Pa
  float RAIN_RATE = 0.0f, EVAP_RATE = 0.0f;  // m/h

  // Curves (times in hours after the start; after reading the components).
  std::vector<float> WIND_CURVE_TIME, WIND_CURVE_U, WIND_CURVE_V;
  int WIND_CURVE_INDEX = 1, WIND_CURVE_NPTS = 0;
  std::vector<float> PRES_CURVE_TIME, PRES_CURVE_VALUE;
  int PRES_CURVE_INDEX = 1, PRES_CURVE_NPTS = 0;
  float WIND_CONST_U = 0.0f, WIND_CONST_V = 0.0f;        // current wind of the curves, m/s
  float WIND_CONST_TAUX = 0.0f, WIND_CONST_TAUY = 0.0f;  // and its stress, m^2/s^2
  float PRES_CONST = 0.0f;                               // current pressure of the curve, Pa
  float PRES_OFFSET = 0.0f;                              // its inverse-barometer offset, m

  // Met grid. Its points are bounded by MET_GRID_MAX_POINTS.
  int WIND_GRID_NX = 0, WIND_GRID_NY = 0;
  std::array<float, 4> WIND_GRID_PARAM{};  // y of row 1, x of column 1, row and column spacing
  float WIND_TIME_INCREMENT = 0.0f;        // h
  float WIND_UNDEFINED = -9999.0f, WIND_MIN = -100.0f, WIND_MAX = 100.0f, WIND_DEFAULT = 0.0f;
  // Valid pressures lie strictly between PRES_MIN and PRES_MAX (a storm core
  // far below 1000 hPa included).
  float PRES_UNDEFINED = -9999.0f, PRES_MIN = 85000.0f, PRES_MAX = 110000.0f;
  float PRES_DEFAULT = -9999.0f;
  bool PRES_DEFAULT_GIVEN = false;  // else a cell without valid corners gets the ambient pressure
  int WIND_SMOOTH_ITER = 0, PRES_SMOOTH_ITER = 5;
  PROJECTION_TYPE WIND_PROJECTION;
  bool WIND_PROJECTION_GIVEN = false;  // a projection block or latitude/longitude stations
  double WIND_TIME_PREV = -1.0, WIND_TIME_NEXT = -1.0;  // record times, h
  double PRES_TIME_PREV = -1.0, PRES_TIME_NEXT = -1.0;
  int wind_status = 0;        // last reader status (non-zero: the file has ended)
  int pres_status = 0;
  bool clock_started = false; // the start rule of single files has been applied
  bool wind_record_read = false, pres_record_read = false;  // a met file has given a record
  Array2<double> WIND_GRID_X, WIND_GRID_Y;
  Array2<int> WIND_COEF_INDEX;     // (2, NCELLS_D)
  Array2<float> WIND_COEF_WEIGHT;  // (4, NCELLS_D)
  Array2<float> WIND_GRID_U, WIND_GRID_V, PRES_GRID_P;
  FreeFormatFile wind_file, pres_file;  // open met files

  // Per-cell fields (NCELLS_D).
  Array1<float> uwind, vwind;              // m/s at 10 m (stress components for kind 7)
  Array1<float> tauwindx, tauwindy;        // kinematic stress, m^2/s^2
  Array1<float> winddragrel;               // Lagrangian drag factor with the cell area, m^3/s
  Array1<float> pressatm, dpatmx, dpatmy;  // Pa, Pa/m
  Array1<float> uwind1, vwind1, uwind2, vwind2, pressatm1, pressatm2;
  Array1<float> smooth_work1, smooth_work2;  // work of the smoothing passes
  Array1<float> out_stress_x, out_stress_y;  // N/m^2, for the output files
  bool dpatm_present = false;  // a pressure gradient exists (fields)

  // Stations.
  int METSTA_INTERP_METHOD = 1;  // 1 inverse distance, other: radial basis functions
  Array2<float> METSTA_WEIGHT;   // (NMETSTA, NCELLS): station k fastest
  RBF_TYPE METSTA_RBF;
  Array2<double> metsta_targets;  // (2, NCELLS_D) for the RBF path
  Array1<float> metsta_values, metsta_out;
};
inline WIND_FORCING wind_forcing;
inline std::vector<MET_STATION_TYPE> met_stations;

// ---- entry points of the run control ------------------------------------------
void WIND_DEFAULTS();
void WIND_CARDS(std::string_view card, bool& found);
void WIND_INIT();
void WIND_SUMMARY();
// Every source at the current time (start of every flow step).
void MET_EVAL();
// The services the flow step calls through its hooks: the Lagrangian wind
// and pressure gradient in the momentum sources; the rain and evaporation
// rates (false without either); the surface stress of a cell added to tsx,
// tsy (N/m^2); the wind drag factor of a cell; the Eulerian stress of the
// step (none in a Lagrangian wind frame).
void MET_COEF_UV_FORCING();
bool MET_PRECIP_EVAP(float& P, float& E);
void MET_SURFACE_STRESS(int i, float& tsx, float& tsy);
float MET_DRAG_FACTOR(int i);
FLOW_WIND_STRESS MET_EULERIAN_STRESS();
// The wind stress of the cells in N/m^2 (water density times the kinematic
// stress) for the output files: x or y; null without a per-cell stress.
const Array1<float>* met_output_stress(bool y);

// ---- drag law ----------------------------------------------------------------------
float WIND_DRAG_COEF(float U);
float WIND_HEIGHT_FACTOR(float z, float zref = 10.0f, float p = 0.142857149f);
float WIND_DRAG_FACTOR(float wx, float wy);
float WIND_DRAG_COEF_LOG2(float U, float b);
float WIND_DRAG_COEF_RAMP(float U, float U1, float U2, float C1, float C2);
float WIND_DRAG_COEF_LIN1(float U);
float WIND_DRAG_COEF_LIN2(float U);
// Kinematic stress of the wind (wx, wy): AIR_WATER_DENSITY_RATIO Cd |W| W.
void wind_stress(float wx, float wy, float& tx, float& ty);

// ---- curves ----------------------------------------------------------------------------
void WIND_CURVE_READ();
void ATMPRES_CURVE_READ();
void WIND_CURVE_EVAL();
void ATMPRES_CURVE_EVAL();

// ---- met stations ----------------------------------------------------------------------
void METSTA_INIT();
void METSTA_EVAL();

// The fastest wind (m/s at 10 m) a met file or curve may give: more is no
// wind on Earth but a damaged or mistyped value, refused where it is read.
inline constexpr float MET_WIND_SPEED_MAX = 200.0f;
// The range of every wind speed read, stated once: a speed is not negative.
inline constexpr VALUE_RANGE MET_WIND_SPEED_RANGE{0.0, MET_WIND_SPEED_MAX, "wind speed from 0 to 200 m/s (m/s)"};

// ---- met files -------------------------------------------------------------------------
// A station's yearly files dir + station + "h" + year + ".txt" from start to
// end (serial days, 8 bytes); times in hours after start. After its header
// lines (those before the first record that begin with a word), one record a
// line: year, month, day, hour, minute, wind direction and speed, then
// optional columns (the buoy layout's thirteenth value is the
// pressure, required when `pressures` is asked for). A direction of 999 or a
// speed of 99 marks a record without data. `named_by`, when given, is the
// line of the stop on a missing file that names the card and its line.
void MET_STATION_FILE_READ(const std::string& station, const std::string& dir, double start,
                           double end, int& count, std::vector<float>& times,
                           std::vector<float>& speeds, std::vector<float>& dirs,
                           std::vector<float>* pressures = nullptr, std::string_view named_by = {});
// Grid readers: status 0 a record, negative at the end of the file.
void MET_OCEANWEATHER_WIND_READ(FreeFormatFile& f, int nx, int ny, double& time,
                                Array2<float>& u, Array2<float>& v, int& status);
void MET_OCEANWEATHER_PRES_READ(FreeFormatFile& f, int nx, int ny, double& time,
                                Array2<float>& p, int& status);
void MET_FLEET_READ(FreeFormatFile& f, int nx, int ny, double& time, Array2<float>& u,
                    Array2<float>& v, int& status);
void MET_SINGLE_READ(FreeFormatFile& f, int nx, int ny, double& time, Array2<float>& u,
                     Array2<float>& v, Array2<float>& p, float increment, int& status);
void MET_BSW_READ(const std::string& stem, double time, Array2<float>& u, Array2<float>& v,
                  int& status);
// The time of an Oceanweather snapshot header (columns 69-80), hours after
// the start; false when the line holds no date.
bool oceanweather_header_time(std::string_view line, double& hours);

// ---- met grid and fields ----------------------------------------------------------------
void WIND_GRID_READ();
void WIND_INTPCOEF();
void WINDPRESFIELD_INIT();
void WINDPRESFIELD_EVAL();
void INTERP_MET2HR(double t, double t1, double t2, float f, int n, Array1<float>& out1,
                   const Array1<float>& earlier1, const Array1<float>& later1,
                   Array1<float>* out2 = nullptr, const Array1<float>* earlier2 = nullptr,
                   const Array1<float>* later2 = nullptr);

// ---- wind relative to the current ------------------------------------------------------
void WIND_LAGRANGIAN_UPDATE();

}  // namespace vrx
