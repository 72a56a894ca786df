// Replaces the top document with the given HTML text, without a navigation:
// the address and the history of the page stay as they are.
var html = String(KIVO_INPUT);
document.open();
document.write(html);
document.close();
return true;
