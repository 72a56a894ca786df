// Test probe: the value of an expression in the page's document.
return eval(String(KIVO_INPUT));
