// Fills the stored values of an autologin record into the first form of the
// top document that takes one of them, and submits that form.
// Input: {expected: address of the record, pairs: [[name, value], ...]}, or
// {decide: {record: address, target: address}} to ask only whether a form
// posting to target may receive the record's values.
var input = KIVO_INPUT;

function parse(text, base) {
    try {
        return new URL(String(text), base || undefined);
    } catch (error) {
        return null;
    }
}

function portOf(url) {
    if (url.port)
        return url.port;
    return url.protocol === 'https:' ? '443' : url.protocol === 'http:' ? '80' : '';
}

// Values go only to the record's own server: the same host and port, and never
// from an https record down to http (up from http to https is fine).
function mayReceive(record, target) {
    if (!record || !target)
        return false;
    if (target.protocol !== 'http:' && target.protocol !== 'https:')
        return false;
    if (record.hostname.toLowerCase() !== target.hostname.toLowerCase())
        return false;
    if (record.protocol === target.protocol)
        return portOf(record) === portOf(target);
    return record.protocol === 'http:' && target.protocol === 'https:';
}

if (input.decide)
    return mayReceive(parse(input.decide.record), parse(input.decide.target));

var record = parse(input.expected);
var here = parse(location.href);
// The completion may belong to a page that went elsewhere meanwhile.
if (!record || !here || record.href.toUpperCase() !== here.href.toUpperCase())
    return {submitted: false, reason: 'address'};

var formElements = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, 'elements').get;
var formAction = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, 'action').get;
var setters = [
    [HTMLInputElement, Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set],
    [HTMLTextAreaElement, Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set],
    [HTMLSelectElement, Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set]
];

function setValue(element, value) {
    for (var i = 0; i < setters.length; ++i) {
        if (element instanceof setters[i][0]) {
            // The native setter, so that pages watching their fields see the change.
            setters[i][1].call(element, value);
            element.dispatchEvent(new Event('input', {bubbles: true}));
            element.dispatchEvent(new Event('change', {bubbles: true}));
            return true;
        }
    }
    return false;
}

var pairs = input.pairs || [];
var forms = Array.prototype.slice.call(document.forms);
for (var f = 0; f < forms.length; ++f) {
    var form = forms[f];
    try {
        if (!mayReceive(record, parse(formAction.call(form), location.href)))
            continue;
        var elements = formElements.call(form);
        var filled = false;
        for (var p = 0; p < pairs.length; ++p) {
            var name = String(pairs[p][0]);
            var value = String(pairs[p][1]);
            if (value === '')
                continue;
            for (var e = 0; e < elements.length; ++e) {
                try {
                    if (elements[e].getAttribute('name') === name && setValue(elements[e], value)) {
                        filled = true;
                        break;
                    }
                } catch (error) {
                }
            }
        }
        if (filled) {
            // The prototype's submit: a field named "submit" hides form.submit.
            HTMLFormElement.prototype.submit.call(form);
            return {submitted: true, form: f};
        }
    } catch (error) {
    }
}
return {submitted: false, reason: 'no form'};
