#!/usr/bin/python3
# raise.py SRC DST H [strip]: a copy of the beach example raised H m: its flow
# grid's bed, the wave grid's depths, the culvert inverts, the tide's offset and
# a start from level H everywhere (ic.h5). "strip" turns sediment off and drops
# the cross-shore boundaries.
import sys, os, shutil, re, h5py, numpy as np
src, dst, H = sys.argv[1], sys.argv[2], float(sys.argv[3])
strip = len(sys.argv) > 4
shutil.rmtree(dst, ignore_errors=True); shutil.copytree(src, dst)
# flow grid: depths below datum
L = open(f'{src}/beach_grid.cart').read().split('\n')
out, inside, n = [], False, 0
for l in L:
    if 'GRID_DEPTHS_END' in l: inside = False
    if inside and l.strip():
        l = repr(float(l) - H); n += 1
    if 'GRID_DEPTHS_BEGIN' in l: inside = True
    out.append(l)
open(f'{dst}/beach_grid.cart', 'w').write('\n'.join(out))
# wave depths
L = open(f'{src}/beach.dep').read().split('\n')
out = [L[0]] + [' '.join(repr(round(float(v) - H, 6)) for v in l.split()) if l.strip() else l for l in L[1:]]
open(f'{dst}/beach.dep', 'w').write('\n'.join(out))
# cards
c = open(f'{src}/beach.vxcards').read()
c = c.replace('WSE_CONSTITUENTS TIDAL', f'WSE_CONSTITUENTS TIDAL\n    WSE_OFFSET {H}')
c = re.sub(r'INVERT_ELEVATIONS .*', f'INVERT_ELEVATIONS {-0.8+H} {-0.8+H}', c)
c = c.replace('END_PARAMETERS', f'INITIAL_STARTUP_FILE ic.h5\nEND_PARAMETERS')
if strip:
    c = c.replace('CALC_SEDIMENT_TRANSPORT   ON', 'CALC_SEDIMENT_TRANSPORT   OFF')
    c = re.sub(r'CROSS_SHORE_CELLSTRING.*\n', '', c)
open(f'{dst}/beach.vxcards', 'w').write(c)
f = h5py.File(f'{dst}/ic.h5', 'w')
f['File Type'] = np.array([b'Xmdf'], dtype='S5'); f['File Version'] = np.array([2.0], dtype=np.float32)
def ds(path, ncomp, vals):
    g = f.create_group(path)
    g.attrs['Grouptype'] = np.bytes_('DATASET SCALAR' if ncomp == 1 else 'DATASET VECTOR')
    g.attrs['TimeUnits'] = np.bytes_('Hours'); g.attrs['DatasetUnits'] = np.bytes_('m')
    g.attrs['DatasetCompression'] = np.int32(-1); g.attrs['Data Type'] = np.int32(0); g.attrs['Reftime'] = 2455211.75
    g['Times'] = np.array([0.0])
    g['Values'] = np.array([vals], dtype=np.float32)
ds('Datasets/Water_Elevation', 1, np.full(n, H))
ds('Datasets/Current_Velocity', 2, np.zeros((n, 2)))
f.close()
