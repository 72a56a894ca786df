// The links of the top document in document order (anchors and areas with an
// address), at most KIVO_INPUT of them: for each its address and the parts
// the links view shows. MIME type, URN and methods have no source here and
// stay empty. Values are cut to 2048 characters.
var limit = KIVO_INPUT;
var cut = function(text) {
    text = text === undefined || text === null ? '' : String(text);
    return text.length > 2048 ? text.substring(0, 2048) : text;
};
var lastSegment = function(path) {
    var at = path.lastIndexOf('/');
    return at < 0 ? path : path.substring(at + 1);
};
var links = document.links;
var result = [];
var truncated = false;
for (var i = 0; i < links.length; ++i) {
    if (result.length >= limit) {
        truncated = true;
        break;
    }
    var link = links[i];
    var pathname = cut(link.pathname);
    result.push({
        href: cut(link.href),
        name: cut(link.getAttribute('name')),
        host: cut(link.host),
        hostname: cut(link.hostname),
        protocol: cut(link.protocol),
        port: cut(link.port),
        nameProp: cut(decodeURIComponent(lastSegment(pathname))),
        target: cut(link.target),
        rel: cut(link.rel),
        rev: cut(link.getAttribute('rev')),
        pathname: pathname,
        search: cut(link.search),
        hash: cut(link.hash),
        accessKey: cut(link.accessKey)
    });
}
return {title: cut(document.title), links: result, truncated: truncated};
