// Scrolls the page by the given number of pixels downwards.
window.scrollBy(0, KIVO_INPUT);
return true;
