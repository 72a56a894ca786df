// The top document's edit mode: input true or false switches it, null only
// asks. Returns whether the document is editable now.
if (KIVO_INPUT === true || KIVO_INPUT === false)
    document.designMode = KIVO_INPUT ? 'on' : 'off';
return String(document.designMode).toUpperCase() === 'ON';
