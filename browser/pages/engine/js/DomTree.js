// The DOM of the top document as one JSON string, walked without recursion
// (first child, next sibling, parent) from the topmost ancestor of the body:
// for each node in document order [depth, node type, node name, value,
// [attribute name, value, ...]]. Values are cut to 256 characters (enough to
// tell whether they need cutting); the walk stops at KIVO_INPUT nodes and says
// so, and does not go deeper than maxDepth levels (a deeper part is left out).
var limit = KIVO_INPUT;
var maxDepth = 512;
var cut = function(text) { return text.length > 256 ? text.substring(0, 256) : text; };
var top = document.body || document.documentElement;
while (top && top.parentNode)
    top = top.parentNode;
var nodes = [];
var truncated = false;
var node = top ? top.firstChild : null;
var depth = 0;
while (node !== null) {
    if (nodes.length >= limit) {
        truncated = true;
        break;
    }
    var type = node.nodeType;
    var attributes = [];
    if (type === 1 && node.hasAttributes()) {
        var names = node.getAttributeNames();
        for (var a = 0; a < names.length; ++a)
            attributes.push(names[a], cut(node.getAttribute(names[a])));
    }
    var value = type === 3 || type === 8 ? cut(node.nodeValue || '') : '';
    nodes.push([depth, type, node.nodeName, value, attributes]);
    var child = node.firstChild;
    if (child !== null && depth + 1 >= maxDepth) {
        truncated = true;
        child = null;
    }
    if (child !== null) {
        node = child;
        ++depth;
        continue;
    }
    while (node !== null && node.nextSibling === null) {
        node = node.parentNode;
        --depth;
        if (node === top)
            node = null;
    }
    if (node !== null)
        node = node.nextSibling;
}
return JSON.stringify({nodes: nodes, truncated: truncated});
