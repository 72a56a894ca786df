// Colours green every element of the top document whose text holds the given
// text (letter case aside) and that has no child element holding it too, so
// that only the innermost matches change; the first of them is scrolled into
// view. Returns the number of elements coloured.
var wanted = String(KIVO_INPUT).toUpperCase();
if (!wanted || !document.body)
    return 0;
var holds = function(element) {
    return (element.innerText || element.textContent || '').toUpperCase().indexOf(wanted) >= 0;
};
var matches = [];
var stack = [document.body];
while (stack.length > 0) {
    var element = stack.pop();
    var inner = false;
    for (var i = element.children.length - 1; i >= 0; --i) {
        if (holds(element.children[i])) {
            inner = true;
            stack.push(element.children[i]);
        }
    }
    if (!inner && holds(element))
        matches.push(element);
}
matches.sort(function(a, b) {
    return a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1;
});
for (var m = 0; m < matches.length; ++m)
    matches[m].style.color = '#00ff00';
if (matches.length > 0)
    matches[0].scrollIntoView(true);
return matches.length;
