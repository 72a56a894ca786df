// The DOM of the top document as one JSON string, walked without recursion
// from the topmost ancestor of the body: for each node in document order
// [depth, node type, node name, value, [attribute name, value, ...]]. Values
// are cut to 256 characters (enough to tell whether they need cutting); the
// walk stops at KIVO_INPUT nodes and says so.
var limit = KIVO_INPUT;
var cut = function(text) { return text.length > 256 ? text.substring(0, 256) : text; };
var top = document.body || document.documentElement;
while (top && top.parentNode)
    top = top.parentNode;
var nodes = [];
var truncated = false;
var stack = [];
if (top) {
    for (var c = top.childNodes.length - 1; c >= 0; --c)
        stack.push([top.childNodes[c], 0]);
}
while (stack.length > 0) {
    if (nodes.length >= limit) {
        truncated = true;
        break;
    }
    var entry = stack.pop();
    var node = entry[0];
    var attributes = [];
    if (node.attributes) {
        for (var a = 0; a < node.attributes.length; ++a)
            attributes.push(node.attributes[a].name, cut(String(node.attributes[a].value)));
    }
    var value = node.nodeType === 3 || node.nodeType === 8 ? cut(String(node.nodeValue || '')) : '';
    nodes.push([entry[1], node.nodeType, node.nodeName, value, attributes]);
    for (var i = node.childNodes.length - 1; i >= 0; --i)
        stack.push([node.childNodes[i], entry[1] + 1]);
}
return JSON.stringify({nodes: nodes, truncated: truncated});
