#!/usr/bin/python3
# compare.py BASE H OTHER: the largest differences between the beach run in BASE
# and the one raised H m in OTHER: levels (wet in both), wave heights, currents,
# each dataset of the wave model's own output, and the morphology change at
# each output time.
import h5py, numpy as np, sys
base, H = sys.argv[1], float(sys.argv[2]); other = sys.argv[3]
def g(d, f, n): return h5py.File(f'{d}/beach_{f}.h5', 'r')['Simulation/' + n + '/Values'][:].astype(float)
ea, eb = g(base, 'wse', 'Water_Elevation'), g(other, 'wse', 'Water_Elevation')
wet = (ea != -999) & (eb != -999)
dd = np.abs((eb - H) - ea)[wet].max()
nwet = ((ea != -999) != (eb != -999)).sum()
Ha, Hb = g(base, 'wave', 'Wave_Height'), g(other, 'wave', 'Wave_Height')
va, vb = g(base, 'vel', 'Current_Velocity'), g(other, 'vel', 'Current_Velocity')
w = lambda d: h5py.File(f'{d}/wavfld_out.h5', 'r')['Dataset']
wa, wb = w(base), w(other)
extra = ''
for n in wa:
    if n in ('Water_Level',): x = np.abs(wb[n]['Values'][:] - H - wa[n]['Values'][:]).max()
    elif n in ('Depth',): x = np.abs(wb[n]['Values'][:] + H - wa[n]['Values'][:]).max()
    else: x = np.abs(wb[n]['Values'][:] - wa[n]['Values'][:]).max()
    extra += f' {n}:{x:.1e}'
print(f"{other}: depth {dd:.2e} m, wet differ {nwet}, Hs {np.abs(Ha-Hb).max():.2e} m, vel {np.abs(va-vb).max():.2e} m/s | wave file{extra}")
ma = h5py.File(f'{base}/beach_morph.h5', 'r')['Simulation/Morphology_Change/Values'][:].astype(float)
mb = h5py.File(f'{other}/beach_morph.h5', 'r')['Simulation/Morphology_Change/Values'][:].astype(float)
print("  morphology change, largest difference at each output time:",
      " ".join(f"{x:.1e}" for x in np.abs(ma - mb).max(axis=1)), "(largest change", f"{np.abs(ma).max():.1e} m)")
