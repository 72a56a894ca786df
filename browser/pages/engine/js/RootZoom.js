// The CSS zoom of the root element beyond the engine's own range: input the
// factor as a CSS number ("6", "0.4"), "1" to take back a zoom set here
// before. Returns the root's zoom as now written.
var root = document.documentElement;
if (!root)
    return '';
if (KIVO_INPUT !== '1') {
    root.style.setProperty('zoom', KIVO_INPUT);
    window.kivoRootZoom = true;
} else if (window.kivoRootZoom) {
    root.style.removeProperty('zoom');
    window.kivoRootZoom = false;
}
return String(root.style.zoom);
