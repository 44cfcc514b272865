// How far apart two colours look, for normal vision and as simulated for the
// three dichromacies: CIEDE2000 on CIELAB (D65), the simulations by the
// matrices of Machado, Oliveira and Fernandes (2009) at full severity, applied
// to linear sRGB; and the WCAG contrast ratio.

export const visions = {
  normal: [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
  protanopia: [[0.152286, 1.052583, -0.204868], [0.114503, 0.786281, 0.099216], [-0.003882, -0.048116, 1.051998]],
  deuteranopia: [[0.367322, 0.860646, -0.227968], [0.280085, 0.672501, 0.047413], [-0.011820, 0.042940, 0.968881]],
  tritanopia: [[1.255528, -0.076749, -0.178779], [-0.078411, 0.930809, 0.147602], [0.004733, 0.691367, 0.303900]],
};

const linear = (byte) => {
  const c = byte / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
};

// 0xRRGGBB as linear sRGB, as seen with `vision`.
export function seen(rgb, vision = 'normal') {
  const input = [linear(rgb >> 16), linear((rgb >> 8) & 255), linear(rgb & 255)];
  return visions[vision].map((row) => Math.min(1, Math.max(0, row[0] * input[0] + row[1] * input[1] + row[2] * input[2])));
}

function lab([r, g, b]) {
  const x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
  const y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
  const f = (t) => (t > 216 / 24389 ? Math.cbrt(t) : (24389 / 27 * t + 16) / 116);
  return [116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))];
}

// CIEDE2000 (Sharma, Wu and Dalal's formulation), kL = kC = kH = 1.
export function ciede2000([l1, a1, b1], [l2, a2, b2]) {
  const rad = Math.PI / 180;
  const c_bar = (Math.hypot(a1, b1) + Math.hypot(a2, b2)) / 2;
  const g = 0.5 * (1 - Math.sqrt(c_bar ** 7 / (c_bar ** 7 + 25 ** 7)));
  const a1p = (1 + g) * a1;
  const a2p = (1 + g) * a2;
  const c1p = Math.hypot(a1p, b1);
  const c2p = Math.hypot(a2p, b2);
  const hue = (b, a) => (b === 0 && a === 0 ? 0 : (Math.atan2(b, a) / rad + 360) % 360);
  const h1p = hue(b1, a1p);
  const h2p = hue(b2, a2p);
  const dl = l2 - l1;
  const dc = c2p - c1p;
  let dh = 0;
  if (c1p * c2p !== 0) {
    dh = h2p - h1p;
    if (dh > 180) dh -= 360;
    else if (dh < -180) dh += 360;
  }
  const dH = 2 * Math.sqrt(c1p * c2p) * Math.sin((dh / 2) * rad);
  const l_bar = (l1 + l2) / 2;
  const cp_bar = (c1p + c2p) / 2;
  let h_bar = h1p + h2p;
  if (c1p * c2p !== 0) {
    if (Math.abs(h1p - h2p) <= 180) h_bar /= 2;
    else h_bar = h_bar < 360 ? (h_bar + 360) / 2 : (h_bar - 360) / 2;
  }
  const t = 1 - 0.17 * Math.cos((h_bar - 30) * rad) + 0.24 * Math.cos(2 * h_bar * rad)
    + 0.32 * Math.cos((3 * h_bar + 6) * rad) - 0.20 * Math.cos((4 * h_bar - 63) * rad);
  const s_l = 1 + (0.015 * (l_bar - 50) ** 2) / Math.sqrt(20 + (l_bar - 50) ** 2);
  const s_c = 1 + 0.045 * cp_bar;
  const s_h = 1 + 0.015 * cp_bar * t;
  const r_t = -2 * Math.sqrt(cp_bar ** 7 / (cp_bar ** 7 + 25 ** 7))
    * Math.sin(60 * Math.exp(-(((h_bar - 275) / 25) ** 2)) * rad);
  return Math.sqrt((dl / s_l) ** 2 + (dc / s_c) ** 2 + (dH / s_h) ** 2 + r_t * (dc / s_c) * (dH / s_h));
}

// The difference of two 0xRRGGBB colours as someone with `vision` sees them.
export function delta_e(first, second, vision = 'normal') {
  return ciede2000(lab(seen(first, vision)), lab(seen(second, vision)));
}

export function contrast(first, second) {
  const luminance = (rgb) => {
    const [r, g, b] = seen(rgb);
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(first), luminance(second)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}
