#!/usr/bin/env python3
"""Prints the sky positions that astropy gives for the headers of the table
in FitsWcsTest.cpp; run with Debian's python3-astropy to regenerate it."""
from astropy.io import fits
from astropy.wcs import WCS
import warnings; warnings.simplefilter('ignore')
headers = {
 'tan_cd': dict(CTYPE1='RA---TAN', CTYPE2='DEC--TAN', CRPIX1=50.5, CRPIX2=40.5, CRVAL1=83.63, CRVAL2=22.01,
            CD1_1=-2.5e-4, CD1_2=3.0e-5, CD2_1=2.8e-5, CD2_2=2.5e-4),
 'tan_cdelt_pc': dict(CTYPE1='RA---TAN', CTYPE2='DEC--TAN', CRPIX1=10, CRPIX2=20, CRVAL1=359.9, CRVAL2=-45,
            CDELT1=-0.001, CDELT2=0.001, PC1_1=0.8660254, PC1_2=-0.5, PC2_1=0.5, PC2_2=0.8660254),
 'tan_sip': dict(CTYPE1='RA---TAN-SIP', CTYPE2='DEC--TAN-SIP', CRPIX1=100, CRPIX2=80, CRVAL1=150.1, CRVAL2=2.2,
            CD1_1=-3e-4, CD1_2=0.0, CD2_1=0.0, CD2_2=3e-4, A_ORDER=2, B_ORDER=2,
            A_2_0=2e-5, A_1_1=-1e-5, A_0_2=3e-6, B_2_0=-4e-6, B_1_1=1.5e-5, B_0_2=2e-5),
 'near_pole': dict(CTYPE1='RA---TAN', CTYPE2='DEC--TAN', CRPIX1=1, CRPIX2=1, CRVAL1=10, CRVAL2=89.9,
            CDELT1=-0.01, CDELT2=0.01),
}
for name, h in headers.items():
    hdr = fits.Header(); hdr['NAXIS']=2; hdr['NAXIS1']=200; hdr['NAXIS2']=160
    for k,v in h.items(): hdr[k]=v
    w = WCS(hdr)
    cards = [c.image for c in hdr.cards if c.keyword not in ('NAXIS','NAXIS1','NAXIS2')]
    print(name)
    for c in cards: print('  "%s",' % c.rstrip())
    for x,y in [(1,1),(50.5,40.5),(200,160),(17.25,133.5)]:
        ra,dec = w.all_pix2world([[x,y]],1)[0]
        print('  {%r, %r, %.12f, %.12f},' % (x,y,ra,dec))
