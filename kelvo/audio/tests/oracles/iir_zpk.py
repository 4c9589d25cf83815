"""Digital poles, zeros and magnitude responses of Butterworth and Bessel
filters, orders 1 to 16, under the four transforms, as scipy designs them.

Frequencies are fractions of the sample rate: low and high pass at `cutoff`,
band kinds at `centre` with `width` (edges centre - width/2 and centre +
width/2). Bessel prototypes are besselap(n, norm='delay') with the poles
scaled by 1/sqrt((2n-1) ln 2), then scipy's transforms and bilinear_zpk
(scipy's own Bessel normalisation differs).

Output, per case:
    case <butterworth|bessel> <low_pass|high_pass|band_pass|band_stop> <order>
    poles <re> <im> ...
    zeros <re> <im> ...
    magnitude <w> <|H(w)|> ...     (w in radians per sample)
"""
import numpy as np
import scipy.signal as sg

cutoff, centre, width = 0.1, 0.2, 0.05
band = [2 * (centre - width / 2), 2 * (centre + width / 2)]
grid = np.linspace(0.05, np.pi - 0.05, 24)


def warp(f):  # scipy's prewarping at fs = 2 for a frequency normalised to Nyquist
    return 4 * np.tan(np.pi * f / 2)


def bessel_zpk(n, kind):
    z, p, k = sg.besselap(n, norm="delay")
    p = p / np.sqrt((2 * n - 1) * np.log(2))
    k = np.real(np.prod(-p))
    if kind == "low_pass":
        z, p, k = sg.lp2lp_zpk(z, p, k, wo=warp(2 * cutoff))
    elif kind == "high_pass":
        z, p, k = sg.lp2hp_zpk(z, p, k, wo=warp(2 * cutoff))
    else:
        lo, hi = warp(band[0]), warp(band[1])
        f = sg.lp2bp_zpk if kind == "band_pass" else sg.lp2bs_zpk
        z, p, k = f(z, p, k, wo=np.sqrt(lo * hi), bw=hi - lo)
    return sg.bilinear_zpk(z, p, k, fs=2)


def butter_zpk(n, kind):
    btype = {"low_pass": "lowpass", "high_pass": "highpass", "band_pass": "bandpass", "band_stop": "bandstop"}[kind]
    wn = 2 * cutoff if kind in ("low_pass", "high_pass") else band
    return sg.butter(n, wn, btype=btype, output="zpk")


def roots(name, values):
    return name + " " + " ".join("%.17g %.17g" % (v.real, v.imag) for v in values)


def main():
    out = []
    for family, design in (("butterworth", butter_zpk), ("bessel", bessel_zpk)):
        for kind in ("low_pass", "high_pass", "band_pass", "band_stop"):
            for n in range(1, 17):
                z, p, k = design(n, kind)
                _, h = sg.freqz_zpk(z, p, k, worN=grid)
                out.append("case %s %s %d" % (family, kind, n))
                out.append(roots("poles", p))
                out.append(roots("zeros", z))
                out.append("magnitude " + " ".join("%.17g %.17g" % (w, abs(v)) for w, v in zip(grid, h)))
    print("\n".join(out))


if __name__ == "__main__":
    main()
