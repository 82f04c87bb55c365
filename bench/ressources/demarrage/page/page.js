console.log('SCRIPT-DIFFERE');
