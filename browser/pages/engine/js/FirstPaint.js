// Tells the browser that the document's first frame is on screen: the second
// animation frame runs only after the first one was painted, and animation
// frames run only in a view that is shown. KIVO_INPUT is the browser's token.
requestAnimationFrame(function () {
    requestAnimationFrame(function () {
        console.info(KIVO_INPUT);
    });
});
