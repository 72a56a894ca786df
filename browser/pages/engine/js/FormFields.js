// One snapshot of the fields of the top document's forms: for each form in
// document order, its elements in order with name, type and current value.
// Prototype getters are used, so that a field named "elements" or "name" cannot
// hide the form's own properties.
var formElements = Object.getOwnPropertyDescriptor(HTMLFormElement.prototype, 'elements').get;
var forms = Array.prototype.slice.call(document.forms);
var result = [];
for (var f = 0; f < forms.length; ++f) {
    var elements = formElements.call(forms[f]);
    var fields = [];
    for (var e = 0; e < elements.length; ++e) {
        var element = elements[e];
        try {
            fields.push({
                name: String(element.getAttribute('name') || ''),
                type: String(element.type || '').toLowerCase(),
                value: typeof element.value === 'string' ? element.value : ''
            });
        } catch (error) {
            fields.push({name: '', type: '', value: ''});
        }
    }
    result.push(fields);
}
return {hasForm: document.getElementsByTagName('form').length > 0, forms: result};
