// Tells whether the document has been painted at the given size: true once
// the window has that size and two animation frames have passed since.
var size = KIVO_INPUT;
if (window.innerWidth !== size.width || window.innerHeight !== size.height)
    return false;
if (window.kivoFramesPainted === true) {
    window.kivoFramesPainted = false;
    window.kivoFramesAsked = false;
    return true;
}
if (!window.kivoFramesAsked) {
    window.kivoFramesAsked = true;
    requestAnimationFrame(function() {
        requestAnimationFrame(function() { window.kivoFramesPainted = true; });
    });
}
return false;
